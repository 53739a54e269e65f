' The driver object driven late-bound from VBScript under cscript (no register needed).
'   cscript //nologo tamok.vbs
' The file is ASCII: Cyrillic names are built with Chr from their Windows-1251 codes, which
' VBScript maps through the ANSI code page (1251 in the test locale). A script error under
' Wine's cscript still exits 0, so the run must end with the sentinel line.
Option Explicit

Dim failures
failures = 0

Sub Check(what, got, want)
  If got <> want Then
    WScript.Echo "FAIL " & what & ": got " & got & ", want " & want
    failures = failures + 1
  End If
End Sub

Function Text1251(codes)
  Dim parts, i, s
  parts = Split(codes, " ")
  s = ""
  For i = 0 To UBound(parts)
    s = s & Chr(CInt("&H" & parts(i)))
  Next
  Text1251 = s
End Function

Dim d, r, v, when
Set d = CreateObject("Addin.Tamok")

' BOOL crosses as -1 / 0; any non-zero value stores true.
d.UseJournalRibbon = 2
Check "UseJournalRibbon 2", CInt(d.UseJournalRibbon), -1
d.UseJournalRibbon = -1
Check "UseJournalRibbon -1", CInt(d.UseJournalRibbon), -1
d.UseJournalRibbon = 1
Check "UseJournalRibbon 1", CInt(d.UseJournalRibbon), -1
d.UseJournalRibbon = False
Check "UseJournalRibbon False", CInt(d.UseJournalRibbon), 0
Check "BOOL type", TypeName(d.UseJournalRibbon), "Boolean"

' Money is currency; Price keeps four decimal places.
d.Price = CCur(1.2345)
Check "Price", d.Price, CCur(1.2345)
Check "Price type", TypeName(d.Price), "Currency"
d.Summ1 = 123.4567
Check "Summ1", d.Summ1, CCur(123.4567)

' Dates round trip.
when = DateSerial(2024, 1, 15) + TimeSerial(10, 30, 0)
d.Date = when
Check "Date", d.Date, when
Check "Date type", TypeName(d.Date), "Date"
d.ECRTime = TimeSerial(23, 59, 58)
Check "ECRTime is Time", d.Time, TimeSerial(23, 59, 58)

d.Password = 30
Check "Password", d.Password, 30

' Cyrillic text.
d.StringForPrinting = Text1251("CF F0 E8 E2 E5 F2")
Check "StringForPrinting", d.StringForPrinting, Text1251("CF F0 E8 E2 E5 F2")

' Not built in this driver: -12.
r = d.OilSale
Check "OilSale", r, -12
Check "ResultCode", d.ResultCode, -12

' Lookup by English or Russian name, in any case.
d.MethodName = "beep"
Check "MethodSupported beep", CInt(d.MethodSupported), -1
d.MethodName = Text1251("C3 F3 E4 EE EA")
Check "MethodSupported Gudok", CInt(d.MethodSupported), -1
d.MethodName = Text1251("E3 D3 C4 CE CA")
Check "MethodSupported gUDOK", CInt(d.MethodSupported), -1
d.MethodName = "ResultCode"
Check "MethodSupported ResultCode", CInt(d.MethodSupported), 0
d.PropertyName = "resultcode"
Check "PropertySupported resultcode", CInt(d.PropertySupported), -1
d.PropertyName = Text1251("D0 E5 E7 F3 EB FC F2 E0 F2")
Check "PropertySupported Rezultat", CInt(d.PropertySupported), -1
d.PropertyName = "NoSuchProperty"
Check "PropertySupported NoSuchProperty", CInt(d.PropertySupported), 0

' A text that is no number cannot be written to a BOOL property.
On Error Resume Next
d.UseReceiptRibbon = "abc"
v = Err.Number
On Error GoTo 0
If v = 0 Then
  WScript.Echo "FAIL a text was accepted by a BOOL property"
  failures = failures + 1
End If

Set d = Nothing
WScript.Echo "SENTINEL tamok.vbs failures=" & failures
WScript.Quit failures
