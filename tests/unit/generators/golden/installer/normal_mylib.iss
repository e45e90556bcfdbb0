#define MyAppName "Tarnwick mylib" 
#define MyAppVersion "1.0" 
#define MyAppPublisher "Orvane" 
#define MyAppURL "https://www.orvane.example/tarnwick" 

[Setup] 
AppId={{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} 
AppName={#MyAppName} 
AppVersion={#MyAppVersion} 
AppPublisher={#MyAppPublisher} 
AppPublisherURL={#MyAppURL} 
AppSupportURL={#MyAppURL} 
AppUpdatesURL={#MyAppURL} 
DefaultDirName={pf}\{#MyAppName} 
DefaultGroupName={#MyAppName} 
InfoBeforeFile=C:\work\api\Wrapper_mylib\\Wrapper_package\PreInstall.txt 
InfoAfterFile=C:\work\api\Wrapper_mylib\\Wrapper_package\PostInstall.txt 
OutputDir=C:\work\out\Wrapper_mylib\
OutputBaseFilename=Wrapper_mylib_Setup 
SetupIconFile=C:\Program Files\Tarnwick\tarnwick.ico 
Compression=lzma 
SolidCompression=yes 
PrivilegesRequired=admin 
 
[Languages] 
Name: "english"; MessagesFile: "compiler:Default.isl" 
 
[Files] 
Source: "C:\work\out\Wrapper_mylib\\mylib_32.exe"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_64.dll"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_proxy.dll"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_stub.dll"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_reg.bat"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_unreg.bat"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_crossing.html"; DestDir: "{app}"; Flags: ignoreversion 
Source: "C:\work\out\Wrapper_mylib\\mylib_crossing.txt"; DestDir: "{app}"; Flags: ignoreversion 
 
[Run] 
Filename: "{app}\mylib_32.exe"; Parameters: "/RegServer" 
Filename: "{win}\SysWOW64\regsvr32"; Parameters: "/s ""{app}\mylib_stub.dll""" 
Filename: "{win}\system32\regsvr32"; Parameters: "/s ""{app}\mylib_proxy.dll""" 
 
[UninstallRun] 
Filename: "{app}\mylib_32.exe"; Parameters: "/UnRegServer" 
Filename: "{win}\SysWOW64\regsvr32"; Parameters: "/s /u ""{app}\mylib_stub.dll""" 
Filename: "{win}\system32\regsvr32"; Parameters: "/s /u ""{app}\mylib_proxy.dll""" 
