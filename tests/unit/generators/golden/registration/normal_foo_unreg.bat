@echo off 
echo Unregistering foo.exe and Proxy/Stub DLLs  
"%~dp0foo_32.exe" /UnRegServer 
if errorlevel 1 echo Unregistering foo_32.exe failed & exit /b 1
%windir%\SysWOW64\regsvr32 /s /u "%~dp0foo_stub.dll" 
if errorlevel 1 echo Unregistering foo_stub.dll failed & exit /b 1
%windir%\system32\regsvr32 /s /u "%~dp0foo_proxy.dll" 
if errorlevel 1 echo Unregistering foo_proxy.dll failed & exit /b 1
