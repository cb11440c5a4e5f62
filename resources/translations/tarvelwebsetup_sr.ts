<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr_RS" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
        <translation>%1: неуспешно</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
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
        <extracomment>%1 is the application&apos;s name, %2 to %5 the four numbers of its version.</extracomment>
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
    <message>
        <source>The installer could not be started.</source>
        <translation>Инсталациони програм није могуће покренути.</translation>
    </message>
</context>
<context>
    <name>ProgressText</name>
    <message>
        <source>%1 bytes of %2 bytes</source>
        <extracomment>%1 bytes received of %2 in all.</extracomment>
        <translation>%1 Б од %2 Б</translation>
    </message>
    <message>
        <source>%1 KB of %2 KB</source>
        <extracomment>%1 kilobytes received of %2 in all (1 KB = 1024 bytes).</extracomment>
        <translation>%1 КБ од %2 КБ</translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <extracomment>%1 megabytes received of %2 in all (1 MB = 1024 KB).</extracomment>
        <translation>%1 МБ од %2 МБ</translation>
    </message>
    <message>
        <source>%1 GB of %2 GB</source>
        <extracomment>%1 gigabytes received of %2 in all (1 GB = 1024 MB).</extracomment>
        <translation>%1 ГБ од %2 ГБ</translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>још око %n секунде</numerusform>
            <numerusform>још око %n секунде</numerusform>
            <numerusform>још око %n секунди</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>још око %n минута</numerusform>
            <numerusform>још око %n минута</numerusform>
            <numerusform>још око %n минута</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n hour(s) left</source>
        <translation>
            <numerusform>још око %n сата</numerusform>
            <numerusform>још око %n сата</numerusform>
            <numerusform>још око %n сати</numerusform>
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
        <translation>Детаљи су у %1.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <extracomment>%1 is the installed product&apos;s name (it may be empty); %2 to %5 are the four numbers of its version: major, minor, maintenance and build.</extracomment>
        <translation>На овом рачунару је већ инсталирана верзија %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel није компатибилан са 64-битним оперативним системом Windows.</translation>
    </message>
    <message>
        <source>Close</source>
        <extracomment>The cancel button&apos;s text once the setup has ended without starting the installer: it closes the window.</extracomment>
        <translation>Затвори</translation>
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
    <message>
        <source>Messages</source>
        <extracomment>The message list&apos;s name, read out by screen readers.</extracomment>
        <translation>Поруке</translation>
    </message>
    <message>
        <source>Download progress</source>
        <extracomment>The progress bar&apos;s name, read out by screen readers.</extracomment>
        <translation>Ток преузимања</translation>
    </message>
    <message>
        <source>Language</source>
        <comment>selector</comment>
        <extracomment>The language selector&apos;s name, read out by screen readers (the other &quot;Language&quot; is the name of the catalogue&apos;s own language).</extracomment>
        <translation>Језик</translation>
    </message>
</context>
</TS>
