' The driver object driven late-bound from VBScript under cscript: without an argument the
' checks that need no register, with a COM port the prices on the fake register there.
'   cscript //nologo tamok.vbs [COM]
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

' Prices on half a kopeck: the register receives them rounded half away from zero, and so does
' the product of an Ex registration. The register's own subtotal tells what it received.
Sub Prices(com)
  Dim d, r, i, cases
  Set d = CreateObject("Addin.Tamok")
  d.ComNumber = com
  d.BaudRate = 6
  d.Timeout = 100
  d.Password = 30
  d.Department = 1
  d.Tax1 = 0: d.Tax2 = 0: d.Tax3 = 0: d.Tax4 = 0
  d.StringForPrinting = "A"
  ' What is sold, and the subtotal after it: 0.29, then 1.01 more, then 0.29 more.
  cases = Array( _
    Array("Sale 1 x 0.285", False, 1, CCur(0.285), CCur(0.29)), _
    Array("Sale 1 x 1.005", False, 1, CCur(1.005), CCur(1.30)), _
    Array("SaleEx 1.5 x 0.19", True, 1.5, CCur(0.19), CCur(1.59)))
  For i = 0 To UBound(cases)
    d.Quantity = cases(i)(2)
    d.Price = cases(i)(3)
    If cases(i)(1) Then r = d.SaleEx Else r = d.Sale
    Check cases(i)(0), r, 0
    Check cases(i)(0) & ": Price afterwards", d.Price, cases(i)(3)
    Check cases(i)(0) & ": CheckSubTotal", d.CheckSubTotal, 0
    Check cases(i)(0) & ": subtotal", d.Summ1, cases(i)(4)
  Next
  Check "CancelCheck", d.CancelCheck, 0
  d.Disconnect
End Sub

If WScript.Arguments.Count > 0 Then
  Prices CInt(WScript.Arguments(0))
  WScript.Echo "SENTINEL tamok.vbs prices failures=" & failures
  WScript.Quit failures
End If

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
