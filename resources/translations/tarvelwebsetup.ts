<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
        <translation>%1: failed</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <extracomment>%1 is the file&apos;s name in the package.</extracomment>
        <translation>%1: succeeded</translation>
    </message>
    <message>
        <source>Cleaning up...</source>
        <translation>Cleaning up...</translation>
    </message>
    <message>
        <source>Connecting to the Update Service. Please wait.</source>
        <translation>Connecting to the Update Service. Please wait.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installing...</translation>
    </message>
    <message>
        <source>No updates detected. The application is already up to date.</source>
        <translation>No updates detected. The application is already up to date.</translation>
    </message>
    <message>
        <source>The Update Service is unavailable.</source>
        <translation>The Update Service is unavailable.</translation>
    </message>
    <message>
        <source>The operation failed.</source>
        <translation>The operation failed.</translation>
    </message>
    <message>
        <source>There is a newer version of %1 %2.%3.%4.%5.</source>
        <extracomment>%1 is the application&apos;s name, %2 to %5 the four numbers of its version.</extracomment>
        <translation>There is a newer version of %1 %2.%3.%4.%5.</translation>
    </message>
    <message>
        <source>Uncompressing...</source>
        <translation>Uncompressing...</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Verifying...</translation>
    </message>
    <message>
        <source>The installer&apos;s signature could not be verified.</source>
        <extracomment>Shown instead of starting the installer: its signature is missing, broken, not trusted or not the expected publisher&apos;s.</extracomment>
        <translation>The installer&apos;s signature could not be verified.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>The installer could not be started.</translation>
    </message>
</context>
<context>
    <name>ProgressText</name>
    <message>
        <source>%1 bytes of %2 bytes</source>
        <extracomment>%1 bytes received of %2 in all.</extracomment>
        <translation>%1 bytes of %2 bytes</translation>
    </message>
    <message>
        <source>%1 KB of %2 KB</source>
        <extracomment>%1 kilobytes received of %2 in all (1 KB = 1024 bytes).</extracomment>
        <translation>%1 KB of %2 KB</translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <extracomment>%1 megabytes received of %2 in all (1 MB = 1024 KB).</extracomment>
        <translation>%1 MB of %2 MB</translation>
    </message>
    <message>
        <source>%1 GB of %2 GB</source>
        <extracomment>%1 gigabytes received of %2 in all (1 GB = 1024 MB).</extracomment>
        <translation>%1 GB of %2 GB</translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>about %n second left</numerusform>
            <numerusform>about %n seconds left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>about %n minute left</numerusform>
            <numerusform>about %n minutes left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n hour(s) left</source>
        <translation>
            <numerusform>about %n hour left</numerusform>
            <numerusform>about %n hours left</numerusform>
        </translation>
    </message>
    <message>
        <source>%1% · %2</source>
        <extracomment>%1 the share done in percent, %2 the bytes received of the total.</extracomment>
        <translation>%1% · %2</translation>
    </message>
    <message>
        <source>%1% · %2 · %3</source>
        <extracomment>%1 the share done in percent, %2 the bytes received of the total, %3 the time left.</extracomment>
        <translation>%1% · %2 · %3</translation>
    </message>
</context>
<context>
    <name>SetupLog</name>
    <message>
        <source>Details are in %1.</source>
        <extracomment>The last line after a failed setup; %1 is the full path of the setup log.</extracomment>
        <translation>Details are in %1.</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <extracomment>%1 is the installed product&apos;s name (it may be empty); %2 to %5 are the four numbers of its version: major, minor, maintenance and build.</extracomment>
        <translation>A version of %1 %2.%3.%4.%5 is already installed on this computer.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel is not compatible with 64-bit Windows.</translation>
    </message>
    <message>
        <source>Close</source>
        <extracomment>The cancel button&apos;s text once the setup has ended without starting the installer: it closes the window.</extracomment>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetupClass</name>
    <message>
        <source>TarvelWebSetup</source>
        <translation>Tarvel Web Setup</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Start Downloading</source>
        <translation>Start
downloading</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Messages</source>
        <extracomment>The message list&apos;s name, read out by screen readers.</extracomment>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Download progress</source>
        <extracomment>The progress bar&apos;s name, read out by screen readers.</extracomment>
        <translation>Download progress</translation>
    </message>
    <message>
        <source>Language</source>
        <comment>selector</comment>
        <extracomment>The language selector&apos;s name, read out by screen readers (the other &quot;Language&quot; is the name of the catalogue&apos;s own language).</extracomment>
        <translation>Language</translation>
    </message>
</context>
</TS>
