<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr_RS" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <translation>%1: неуспешно</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <translation>%1: успешно</translation>
    </message>
    <message>
        <source>Cleaning up...</source>
        <translation>Чишћење…</translation>
    </message>
    <message>
        <source>Connecting to the Update Service. Please wait.</source>
        <translation>Повезивање са сервисом за ажурирање. Молимо сачекајте.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Готово.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Преузимање…</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Инсталирање…</translation>
    </message>
    <message>
        <source>No updates detected. The application is already up to date.</source>
        <translation>Ажурирања нису пронађена. Апликација је већ ажурна.</translation>
    </message>
    <message>
        <source>The Update Service is unavailable.</source>
        <translation>Сервис за ажурирање није доступан.</translation>
    </message>
    <message>
        <source>The operation failed.</source>
        <translation>Операција није успела.</translation>
    </message>
    <message>
        <source>There is a newer version of %1 %2.%3.%4.%5.</source>
        <translation>Доступна је новија верзија %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Uncompressing...</source>
        <translation>Распакивање…</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Провера…</translation>
    </message>
    <message>
        <source>The installer&apos;s signature could not be verified.</source>
        <extracomment>Shown instead of starting the installer: its signature is missing, broken, not trusted or not the expected publisher&apos;s.</extracomment>
        <translation>Потпис инсталатера није могуће проверити.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <translation>На овом рачунару је већ инсталирана верзија %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel није компатибилан са 64-битним оперативним системом Windows.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetupClass</name>
    <message>
        <source>TarvelWebSetup</source>
        <translation>Tarvel Web Подешавање</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Откажи</translation>
    </message>
    <message>
        <source>Start Downloading</source>
        <translation>Почетак
преузимања</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Српски (ћирилица)</translation>
    </message>
</context>
</TS>
