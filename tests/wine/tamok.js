// The driver object driven late-bound from JScript under cscript.
//   cscript //nologo tamok.js PHASE [COM]
// Phases: offline (no register), online, receipt and silent (the fake register on COM,
// answering or silent), names (MethodSupported / PropertySupported over the table MEMBERS, which the
// calling script puts in front of this file), logging (the call log; the calling script reads
// the log file).
// Every line "key=value" is compared with what the early-bound C++ client prints; a script
// error under Wine's cscript still exits 0, so the run must end with the sentinel line.
// Wine's JScript cannot take a DATE value: dates are checked by tamok.vbs and the C++ client.
var failures = 0;

function out(key, value) { WScript.Echo(key + "=" + value); }
function fail(what) { WScript.Echo("FAIL " + what); failures++; }
function check(what, got, want) {
  if (got !== want) fail(what + ": got " + got + ", want " + want);
}
function hex4(n) { var h = n.toString(16); while (h.length < 4) h = "0" + h; return h; }
function codes(s) {
  var r = [];
  for (var i = 0; i < s.length; i++) r.push(hex4(s.charCodeAt(i)));
  return r.join(" ");
}
function bool(v) { return v === true ? -1 : (v === false ? 0 : "not a BOOL: " + v); }
function methodSupported(d, name) { d.MethodName = name; return bool(d.MethodSupported()); }
function propertySupported(d, name) { d.PropertyName = name; return bool(d.PropertySupported()); }

var NOT_SUPPORTED = "\u041d\u0435 \u043f\u043e\u0434\u0434\u0435\u0440\u0436\u0438\u0432\u0430\u0435\u0442\u0441\u044f " +
    "\u0432 \u0434\u0430\u043d\u043d\u043e\u0439 \u0432\u0435\u0440\u0441\u0438\u0438 \u0434\u0440\u0430\u0439\u0432\u0435\u0440\u0430";
var NO_LINK = "\u041d\u0435\u0442 \u0441\u0432\u044f\u0437\u0438";
var GUDOK = "\u0413\u0443\u0434\u043e\u043a";
var INVALID_DEPARTMENT = "\u041d\u0435\u0432\u0435\u0440\u043d\u043e\u0435 \u0437\u043d\u0430\u0447\u0435\u043d\u0438\u0435 " +
    "\u0441\u0432\u043e\u0439\u0441\u0442\u0432\u0430 Department.";

function offline(d) {
  d.Password = 30;
  out("Password", d.Password);
  check("Password", d.Password, 30);

  var flags = [2, -1, 1, 0];
  for (var i = 0; i < flags.length; i++) {
    d.UseJournalRibbon = flags[i];
    var v = bool(d.UseJournalRibbon);
    out("UseJournalRibbon(" + flags[i] + ")", v);
    check("UseJournalRibbon " + flags[i], v, flags[i] ? -1 : 0);
  }

  d.Price = 1.2345;
  out("Price", String(d.Price));
  check("Price", d.Price, 1.2345);
  d.Summ1 = 123.4567;
  out("Summ1", String(d.Summ1));
  check("Summ1", d.Summ1, 123.4567);

  d.Quantity = 2.5;
  out("Quantity", String(d.Quantity));
  check("Quantity", d.Quantity, 2.5);

  // Text crosses as UTF-16; a character that Windows-1251 lacks becomes "?".
  d.StringForPrinting = "\u041f\u0440\u0438\u0432\u0435\u0442 \u0451\u0401\u2116 \u4e2d";
  out("StringForPrinting", codes(d.StringForPrinting));
  check("StringForPrinting", d.StringForPrinting, "\u041f\u0440\u0438\u0432\u0435\u0442 \u0451\u0401\u2116 ?");

  // A fuel-dispenser operation: not supported by this driver.
  var r = d.OilSale();
  out("OilSale", r);
  out("ResultCode", d.ResultCode);
  out("ResultCodeDescription", codes(d.ResultCodeDescription));
  check("OilSale", r, -12);
  check("ResultCode", d.ResultCode, -12);
  check("ResultCodeDescription", d.ResultCodeDescription, NOT_SUPPORTED);

  // A property out of range ends an operation before any exchange.
  d.ComNumber = 240;
  d.Department = 256;
  r = d.Sale();
  out("Sale(Department=256)", r);
  out("SaleDescription", codes(d.ResultCodeDescription));
  if (r !== -12) {
    check("Sale with Department 256", r, -9);
    check("Sale with Department 256", d.ResultCodeDescription, INVALID_DEPARTMENT);
  }
  d.Department = 1;
  d.OilSale();

  var lookups = [
    ["MethodSupported(Beep)", methodSupported(d, "Beep"), -1],
    ["MethodSupported(bEEP)", methodSupported(d, "bEEP"), -1],
    ["MethodSupported(Gudok)", methodSupported(d, GUDOK), -1],
    ["MethodSupported(GUDOK)", methodSupported(d, GUDOK.toUpperCase()), -1],
    ["MethodSupported(ResultCode)", methodSupported(d, "ResultCode"), 0],
    ["PropertySupported(ResultCode)", propertySupported(d, "ResultCode"), -1],
    ["PropertySupported(Beep)", propertySupported(d, "Beep"), 0],
    ["MethodSupported(NoSuchMember)", methodSupported(d, "NoSuchMember"), 0],
    ["PropertySupported(NoSuchMember)",
     propertySupported(d, "\u041d\u0435\u0442\u0422\u0430\u043a\u043e\u0433\u043e"), 0]];
  for (var k = 0; k < lookups.length; k++) {
    out(lookups[k][0], lookups[k][1]);
    check(lookups[k][0], lookups[k][1], lookups[k][2]);
  }
  // The lookup leaves the result alone.
  check("ResultCode after lookups", d.ResultCode, -12);

  d.LogFileMaxSize = 5;
  out("LogFileMaxSize", d.LogFileMaxSize);
  check("LogFileMaxSize", d.LogFileMaxSize, 0);
  d.CommandRetryCount = 7;
  d.CommandRetryCount = 0;
  out("CommandRetryCount(0)", d.CommandRetryCount);
  check("CommandRetryCount 0", d.CommandRetryCount, 7);
  d.CommandRetryCount = 101;
  out("CommandRetryCount(101)", d.CommandRetryCount);
  check("CommandRetryCount 101", d.CommandRetryCount, 7);
  d.CommandRetryCount = 1;
  out("BarcodeAlignments", codes(d.BarcodeAlignments));
  check("BarcodeAlignments", d.BarcodeAlignments,
        "\u041f\u043e \u0446\u0435\u043d\u0442\u0440\u0443\r\n\u0412\u043b\u0435\u0432\u043e\r\n" +
        "\u0412\u043f\u0440\u0430\u0432\u043e");
  d.BarcodeAlignment = 2;
  out("BarcodeAlignment", d.BarcodeAlignment);
  check("BarcodeAlignment", d.BarcodeAlignment, 2);

  // Not part of the comparison: a text written to a BOOL is a type mismatch.
  try {
    d.UseReceiptRibbon = "abc";
    fail("a text was accepted by a BOOL property");
  } catch (e) {
  }
}

function connect(d, com) {
  d.ComNumber = com;
  d.BaudRate = 6;
  d.Timeout = 100;
  d.Password = 30;
}

function online(d, com) {
  connect(d, com);
  var r = d.GetShortECRStatus();
  out("GetShortECRStatus", r);
  out("ECRMode", d.ECRMode);
  check("GetShortECRStatus", r, 0);
  r = d.GetDeviceMetrics();
  out("GetDeviceMetrics", r);
  out("UDescription", codes(d.UDescription));
  check("GetDeviceMetrics", r, 0);
  out("Disconnect", d.Disconnect());
}

// A receipt: a sale and its closing with cash. Runs once the fake register knows the receipt
// commands (until then it answers 55, "command not supported").
function receipt(d, com) {
  connect(d, com);
  d.Quantity = 2;
  d.Price = 45.5;
  d.Department = 1;
  d.Tax1 = 0; d.Tax2 = 0; d.Tax3 = 0; d.Tax4 = 0;
  d.StringForPrinting = "\u041c\u043e\u043b\u043e\u043a\u043e";
  var r = d.Sale();
  out("Sale", r);
  if (r === 55) {
    out("receipt", "not-in-fake-register");
  } else {
    check("Sale", r, 0);
    d.Summ1 = 100; d.Summ2 = 0; d.Summ3 = 0; d.Summ4 = 0;
    d.DiscountOnCheck = 0;
    d.StringForPrinting = "";
    r = d.CloseCheck();
    out("CloseCheck", r);
    check("CloseCheck", r, 0);
    out("Change", String(d.Change));
  }
  d.Disconnect();
}

function silent(d, com) {
  connect(d, com);
  var r = d.GetShortECRStatus();
  out("GetShortECRStatus", r);
  out("ResultCode", d.ResultCode);
  out("ResultCodeDescription", codes(d.ResultCodeDescription));
  check("GetShortECRStatus", r, -1);
  check("ResultCodeDescription", d.ResultCodeDescription, NO_LINK);
  d.Disconnect();
}

// With LogOn and LogMethods on, each member writes its name, then its name with the value;
// password values are masked. The switches are shared by every object of the process.
function logging(d) {
  var other = new ActiveXObject("Addin.Tamok");
  d.ComNumber = 240;  // no such port: Beep fails at once
  d.LogOn = true;
  check("LogOn sets LogMethods", bool(d.LogMethods), -1);
  d.Password = 30;
  check("Password", d.Password, 30);
  var r = d.Beep();
  out("Beep", r);
  other.LogMethods = false;
  check("LogOn stays on", bool(d.LogOn), -1);
  d.Beep();
  d.Password = 31;
  d.LogOn = false;
  check("LogOn off", bool(other.LogOn), 0);
}

function names(d) {
  // MEMBERS: [kind "m" or "p", English name, Russian name], from the member table.
  var checked = 0;
  for (var i = 0; i < MEMBERS.length; i++) {
    var m = MEMBERS[i], method = m[0] == "m";
    var forms = [m[1], m[2], m[1].toLowerCase(), m[2].toUpperCase()];
    for (var j = 0; j < forms.length; j++) {
      var got = method ? methodSupported(d, forms[j]) : propertySupported(d, forms[j]);
      if (got !== -1) fail((method ? "method " : "property ") + m[1] + " not found as " + codes(forms[j]));
      checked++;
    }
  }
  var unknown = ["NoSuchMember", "Beep2", "\u0413\u0443\u0434\u043e\u043a\u043a", ""];
  for (var u = 0; u < unknown.length; u++) {
    if (methodSupported(d, unknown[u]) !== 0) fail("unknown method found: " + codes(unknown[u]));
    if (propertySupported(d, unknown[u]) !== 0) fail("unknown property found: " + codes(unknown[u]));
  }
  out("names", checked);
}

var phase = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "offline";
var com = WScript.Arguments.length > 1 ? parseInt(WScript.Arguments(1), 10) : 0;
try {
  var d = new ActiveXObject("Addin.Tamok");
  if (phase == "offline") offline(d);
  else if (phase == "online") online(d, com);
  else if (phase == "silent") silent(d, com);
  else if (phase == "receipt") receipt(d, com);
  else if (phase == "names") names(d);
  else if (phase == "logging") logging(d);
  else fail("unknown phase " + phase);
} catch (e) {
  fail("exception " + (e.number >>> 0).toString(16) + " " + e.description);
}
WScript.Echo("SENTINEL tamok.js " + phase + " failures=" + failures);
WScript.Quit(failures ? 1 : 0);
