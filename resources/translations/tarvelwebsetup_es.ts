<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <translation>%1: error</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <translation>%1: correcto</translation>
    </message>
    <message>
        <source>Cleaning up...</source>
        <translation>Limpiando…</translation>
    </message>
    <message>
        <source>Connecting to the Update Service. Please wait.</source>
        <translation>Conectando con el servicio de actualizaciones. Espere, por favor.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Listo.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando…</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Instalando…</translation>
    </message>
    <message>
        <source>No updates detected. The application is already up to date.</source>
        <translation>No se han encontrado actualizaciones. La aplicación ya está actualizada.</translation>
    </message>
    <message>
        <source>The Update Service is unavailable.</source>
        <translation>El servicio de actualizaciones no está disponible.</translation>
    </message>
    <message>
        <source>The operation failed.</source>
        <translation>La operación ha fallado.</translation>
    </message>
    <message>
        <source>There is a newer version of %1 %2.%3.%4.%5.</source>
        <translation>Hay disponible una versión más reciente: %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Uncompressing...</source>
        <translation>Descomprimiendo…</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Verificando…</translation>
    </message>
    <message>
        <source>The installer&apos;s signature could not be verified.</source>
        <extracomment>Shown instead of starting the installer: its signature is missing, broken, not trusted or not the expected publisher&apos;s.</extracomment>
        <translation>No se pudo verificar la firma del instalador.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <translation>Ya hay una versión de %1 %2.%3.%4.%5 instalada en este equipo.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel no es compatible con Windows de 64 bits.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetupClass</name>
    <message>
        <source>TarvelWebSetup</source>
        <translation>Instalación Web de Tarvel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Start Downloading</source>
        <translation>Iniciar
descarga</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Españoles</translation>
    </message>
</context>
</TS>
