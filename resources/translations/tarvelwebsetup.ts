<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <translation>%1: failed</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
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
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <translation>A version of %1 %2.%3.%4.%5 is already installed on this computer.</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel is not compatible with 64-bit Windows.</translation>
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
</context>
</TS>
