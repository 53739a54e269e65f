#pragma once
// IPaymentDrv: the default dual interface of the mobile-payment control, the outside ActiveX
// component to which a Sale in the payment department is handed over. The driver creates the
// control by its class identifier and calls it early-bound through this interface, member by
// member at its place in the interface's method list (after those of IDispatch):
//
//   1st  Pay                   the payment; given the driver's automation object, 0 for success
//   2nd  ShowParams            the control's own settings dialog; its value means nothing
//   3rd  Department (read)     4th  Department (write)   the department to register the payment in
//   5th  TestMode (read)       10th TestMode (write)     not used by the driver
//   6th  ParentWnd (read)      7th  ParentWnd (write)    the window that owns the dialog
//   8th  Password (read)       9th  Password (write)     the operator's password
//   11th ResultDescription     the text of the last result (read)
//
// Every member returns an HRESULT; a failing one is a failed call of the control.
#include <windows.h>
#include <oaidl.h>

// {7E09718B-3E28-4385-863C-64BD5368C6D5}
inline constexpr IID kIID_IPaymentDrv = {
    0x7e09718b, 0x3e28, 0x4385, {0x86, 0x3c, 0x64, 0xbd, 0x53, 0x68, 0xc6, 0xd5}};
// The control's class: {7B75A2FF-64F1-40B2-A9B7-98D6C305DCE8}
inline constexpr CLSID kCLSID_PaymentDrv = {
    0x7b75a2ff, 0x64f1, 0x40b2, {0xa9, 0xb7, 0x98, 0xd6, 0xc3, 0x05, 0xdc, 0xe8}};

struct IPaymentDrv : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Pay(VARIANT driver, LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowParams(LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Department(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Department(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TestMode(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TestMode(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResultDescription(BSTR* value) = 0;
};
