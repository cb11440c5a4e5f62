<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>DownloadThread</name>
    <message>
        <source>%1: failed</source>
        <translation>%1：失敗</translation>
    </message>
    <message>
        <source>%1: succeeded</source>
        <translation>%1：成功</translation>
    </message>
    <message>
        <source>Cleaning up...</source>
        <translation>クリーンアップしています…</translation>
    </message>
    <message>
        <source>Connecting to the Update Service. Please wait.</source>
        <translation>アップデート サービスに接続しています。しばらくお待ちください。</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>完了しました。</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロードしています…</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>インストールしています…</translation>
    </message>
    <message>
        <source>No updates detected. The application is already up to date.</source>
        <translation>更新プログラムは見つかりませんでした。アプリケーションは最新の状態です。</translation>
    </message>
    <message>
        <source>The Update Service is unavailable.</source>
        <translation>アップデート サービスを利用できません。</translation>
    </message>
    <message>
        <source>The operation failed.</source>
        <translation>操作に失敗しました。</translation>
    </message>
    <message>
        <source>There is a newer version of %1 %2.%3.%4.%5.</source>
        <translation>%1 の新しいバージョン %2.%3.%4.%5 があります。</translation>
    </message>
    <message>
        <source>Uncompressing...</source>
        <translation>展開しています…</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>検証しています…</translation>
    </message>
    <message>
        <source>The installer&apos;s signature could not be verified.</source>
        <extracomment>Shown instead of starting the installer: its signature is missing, broken, not trusted or not the expected publisher&apos;s.</extracomment>
        <translation>インストーラーの署名を検証できませんでした。</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetup</name>
    <message>
        <source>A version of %1 %2.%3.%4.%5 is already installed on this computer.</source>
        <translation>このコンピューターには %1 %2.%3.%4.%5 が既にインストールされています。</translation>
    </message>
    <message>
        <source>Tarvel is not compatible with 64-bit Windows.</source>
        <translation>Tarvel は 64 ビット版 Windows には対応していません。</translation>
    </message>
</context>
<context>
    <name>TarvelWebSetupClass</name>
    <message>
        <source>TarvelWebSetup</source>
        <translation>Tarvel ウエブ セットアップ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Start Downloading</source>
        <translation>ダウンロードの
開始</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>日本語</translation>
    </message>
</context>
</TS>
