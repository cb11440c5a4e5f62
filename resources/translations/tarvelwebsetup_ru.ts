<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
        <translation>%1: ошибка</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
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
        <extracomment>%1 is the application&apos;s name, %2 to %5 the four numbers of its version.</extracomment>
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
    <message>
        <source>The installer could not be started.</source>
        <translation>Не удалось запустить программу установки.</translation>
    </message>
</context>
<context>
    <name>ProgressText</name>
    <message>
        <source>%1 bytes of %2 bytes</source>
        <extracomment>%1 bytes received of %2 in all.</extracomment>
        <translation>%1 байт из %2 байт</translation>
    </message>
    <message>
        <source>%1 KB of %2 KB</source>
        <extracomment>%1 kilobytes received of %2 in all (1 KB = 1024 bytes).</extracomment>
        <translation>%1 КБ из %2 КБ</translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <extracomment>%1 megabytes received of %2 in all (1 MB = 1024 KB).</extracomment>
        <translation>%1 МБ из %2 МБ</translation>
    </message>
    <message>
        <source>%1 GB of %2 GB</source>
        <extracomment>%1 gigabytes received of %2 in all (1 GB = 1024 MB).</extracomment>
        <translation>%1 ГБ из %2 ГБ</translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>осталось около %n секунды</numerusform>
            <numerusform>осталось около %n секунд</numerusform>
            <numerusform>осталось около %n секунд</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>осталось около %n минуты</numerusform>
            <numerusform>осталось около %n минут</numerusform>
            <numerusform>осталось около %n минут</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n hour(s) left</source>
        <translation>
            <numerusform>осталось около %n часа</numerusform>
            <numerusform>осталось около %n часов</numerusform>
            <numerusform>осталось около %n часов</numerusform>
        </translation>
    </message>
    <message>
        <source>%1% · %2</source>
        <extracomment>%1 the share done in percent, %2 the bytes received of the total.</extracomment>
        <translation>%1 % · %2</translation>
    </message>
    <message>
        <source>%1% · %2 · %3</source>
        <extracomment>%1 the share done in percent, %2 the bytes received of the total, %3 the time left.</extracomment>
        <translation>%1 % · %2 · %3</translation>
    </message>
</context>
<context>
    <name>SetupLog</name>
    <message>
        <source>Details are in %1.</source>
        <extracomment>The last line after a failed setup; %1 is the full path of the setup log.</extracomment>
        <translation>Подробности в файле %1.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <extracomment>%1 is the installed product&apos;s name (it may be empty); %2 to %5 are the four numbers of its version: major, minor, maintenance and build.</extracomment>
        <translation>На этом компьютере уже установлена версия %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel несовместим с 64-разрядной версией Windows.</translation>
    </message>
    <message>
        <source>Close</source>
        <extracomment>The cancel button&apos;s text once the setup has ended without starting the installer: it closes the window.</extracomment>
        <translation>Закрыть</translation>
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
    <message>
        <source>Messages</source>
        <extracomment>The message list&apos;s name, read out by screen readers.</extracomment>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Download progress</source>
        <extracomment>The progress bar&apos;s name, read out by screen readers.</extracomment>
        <translation>Ход загрузки</translation>
    </message>
    <message>
        <source>Language</source>
        <comment>selector</comment>
        <extracomment>The language selector&apos;s name, read out by screen readers (the other &quot;Language&quot; is the name of the catalogue&apos;s own language).</extracomment>
        <translation>Язык</translation>
    </message>
</context>
</TS>
