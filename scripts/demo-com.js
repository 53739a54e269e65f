// The driver object as a point-of-sale program uses it: late-bound from JScript, against the
// register on the COM port given as the argument. Prints each step's result code and text.
//   cscript //nologo demo-com.js COM
var com = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments(0), 10) : 1;
var failed = false;

function step(name, code, d) {
  WScript.Echo("  " + name + ": " + code + " " + d.ResultCodeDescription);
  if (code !== 0) failed = true;
}

try {
  var d = new ActiveXObject("Addin.Tamok");
  WScript.Echo("Addin.Tamok created; COM" + com);
  d.ComNumber = com;
  d.BaudRate = 6;
  d.Timeout = 100;
  d.Password = 30;

  WScript.Echo("Register:");
  step("GetDeviceMetrics", d.GetDeviceMetrics(), d);
  WScript.Echo("    " + d.UDescription + ", protocol " + d.UMajorProtocolVersion + "." + d.UMinorProtocolVersion);
  step("GetShortECRStatus", d.GetShortECRStatus(), d);
  WScript.Echo("    mode " + d.ECRMode + ", advanced mode " + d.ECRAdvancedMode);

  WScript.Echo("Receipt:");
  d.Department = 1;
  d.Tax1 = 0; d.Tax2 = 0; d.Tax3 = 0; d.Tax4 = 0;
  d.Quantity = 1;
  d.Price = 45.5;
  d.StringForPrinting = "\u0425\u043b\u0435\u0431";                      // bread
  step("Sale", d.Sale(), d);
  d.Quantity = 2;
  d.Price = 89.9;
  d.StringForPrinting = "\u041c\u043e\u043b\u043e\u043a\u043e";          // milk
  step("Sale", d.Sale(), d);
  d.Summ1 = 10;
  d.StringForPrinting = "\u0421\u043a\u0438\u0434\u043a\u0430";          // discount
  step("Discount", d.Discount(), d);
  step("CheckSubTotal", d.CheckSubTotal(), d);
  WScript.Echo("    subtotal " + d.Summ1);
  d.Summ1 = 300; d.Summ2 = 0; d.Summ3 = 0; d.Summ4 = 0;
  d.DiscountOnCheck = 0;
  d.StringForPrinting = "\u0421\u043f\u0430\u0441\u0438\u0431\u043e";   // thank you
  step("CloseCheck", d.CloseCheck(), d);
  WScript.Echo("    change " + d.Change);
  step("PrintReportWithoutCleaning", d.PrintReportWithoutCleaning(), d);
  step("Disconnect", d.Disconnect(), d);
} catch (e) {
  WScript.Echo("script error " + (e.number >>> 0).toString(16) + " " + e.description);
  failed = true;
}
WScript.Echo("SENTINEL demo-com.js");
WScript.Quit(failed ? 1 : 0);
