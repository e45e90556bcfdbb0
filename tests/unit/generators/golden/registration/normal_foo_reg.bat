@echo off 
echo Registering foo.exe and Proxy/Stub DLLs 
"foo_32.exe" /RegServer %1 %2 %3
%windir%\SysWOW64\regsvr32 /s "foo_stub.dll" 
%windir%\system32\regsvr32 /s "foo_proxy.dll" 
