<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <translation>%1: ошибка</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <translation>%1: успешно</translation>
    </message>
    <message>
        <source>Cleaning up...</source>
        <translation>Очистка…</translation>
    </message>
    <message>
        <source>Connecting to the Update Service. Please wait.</source>
        <translation>Подключение к службе обновлений. Пожалуйста, подождите.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Готово.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Загрузка…</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Установка…</translation>
    </message>
    <message>
        <source>No updates detected. The application is already up to date.</source>
        <translation>Обновления не найдены. У вас установлена последняя версия приложения.</translation>
    </message>
    <message>
        <source>The Update Service is unavailable.</source>
        <translation>Служба обновлений недоступна.</translation>
    </message>
    <message>
        <source>The operation failed.</source>
        <translation>Не удалось выполнить операцию.</translation>
    </message>
    <message>
        <source>There is a newer version of %1 %2.%3.%4.%5.</source>
        <translation>Доступна новая версия %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Uncompressing...</source>
        <translation>Распаковка…</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Проверка…</translation>
    </message>
    <message>
        <source>The installer&apos;s signature could not be verified.</source>
        <extracomment>Shown instead of starting the installer: its signature is missing, broken, not trusted or not the expected publisher&apos;s.</extracomment>
        <translation>Не удалось проверить подпись установщика.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <translation>На этом компьютере уже установлена версия %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel несовместим с 64-разрядной версией Windows.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetupClass</name>
    <message>
        <source>TarvelWebSetup</source>
        <translation>Сетевая Установка Tarvel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Start Downloading</source>
        <translation>Начать
загрузку</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Русский</translation>
    </message>
</context>
</TS>
