@echo off 
echo Registering foo.exe and Proxy/Stub DLLs 
"%~dp0foo_64.exe" /RegServer %1 %2 %3
if errorlevel 1 echo Registering foo_64.exe failed & exit /b 1
%windir%\SysWOW64\regsvr32 /s "%~dp0foo_proxy.dll" 
if errorlevel 1 echo Registering foo_proxy.dll failed & exit /b 1
%windir%\system32\regsvr32 /s "%~dp0foo_stub.dll" 
if errorlevel 1 echo Registering foo_stub.dll failed & exit /b 1
