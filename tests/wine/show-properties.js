// ShowProperties from a script: the OLE property frame opens over the driver object with its
// settings page and returns when it is closed (the calling scenario closes it).
//   cscript //nologo show-properties.js
var d = new ActiveXObject("Addin.Tamok");
var r = d.ShowProperties();
WScript.Echo("ShowProperties=" + r);
WScript.Echo("ResultCode=" + d.ResultCode);
WScript.Echo("SENTINEL end");
