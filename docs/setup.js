// The setup step of the files beside the module, "Timeouts.cfg" and "CashControl.cfg" (see
// install.md, "Saving the settings"). Run it from a command prompt opened as administrator,
// with the 32-bit cscript:
//
//   C:\Windows\SysWOW64\cscript.exe //nologo setup.js     (64-bit Windows)
//   C:\Windows\System32\cscript.exe //nologo setup.js     (32-bit Windows)
//
// The driver object starts with the settings stored so far; the script saves them, with the
// changes written below, into both files. Remove the "//" in front of the lines you need.
// It saves the administrator's own per-user settings as well (SaveParams writes both).
var d = new ActiveXObject("Addin.Tamok");

// The cash-monitoring link: its common settings ("CashControl.cfg"). The link comes into the
// driver object with the first use of one of its properties, and SaveParams writes its file
// only then: the first line keeps the stored switch and brings the link in.
d.CashControlEnabled = d.CashControlEnabled;
// d.CashControlEnabled = true;
// d.CashControlHost = "127.0.0.1";
// d.CashControlPort = "4000";
// d.CashControlUseTCP = true;
// d.CashControlPassword = 30;

// The answer time-outs ("Timeouts.cfg"): every command back at its built-in time-out.
// d.SetDefCommandsParams();

check("SaveParams", d.SaveParams());
check("SaveCommandParams", d.SaveCommandParams());
WScript.Echo("saved");

function check(what, result) {
  if (result == 0) return;
  WScript.Echo(what + ": " + result + " " + d.ResultCodeDescription);
  WScript.Quit(1);
}
