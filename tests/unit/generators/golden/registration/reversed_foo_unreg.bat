@echo off 
echo Unregistering foo.exe and Proxy/Stub DLLs  
"foo_64.exe" /UnRegServer 
%windir%\SysWOW64\regsvr32 /s /u "foo_proxy.dll" 
%windir%\system32\regsvr32 /s /u "foo_stub.dll" 
