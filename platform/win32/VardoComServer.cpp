// The Vardo server object through COM: IDispatch calls by name (DISPATCH_METHOD), as the
// server's clients have always made them.
//
// Frames are strings of bytes on both sides, and the server, on a Windows-1251 system, turns
// a BSTR into its bytes and back through its ANSI code page. So each byte crosses as its
// Windows-1251 character (C0h as U+0410, 88h as U+20AC, the unassigned 98h as U+0098), by the
// driver's own table whatever this process's code page is, and every byte value 00h..FFh
// arrives as it was sent.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <map>
#include <vector>

#include "platform/CodePage.h"
#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/TCPDriver.h"
#include "platform/Platform.h"

namespace {

// An owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

std::string HrMessage(HRESULT hr) {
  return platform::SystemErrorMessage(static_cast<uint32_t>(hr));
}

BSTR BytesToBstr(const std::string& bytes) {
  const std::wstring units = cp::Cp1251ToWide(bytes);
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// The bytes of an answer; a character that has no 1251 byte was never a register's answer.
std::string BstrToBytes(const std::wstring& units) {
  std::string bytes = cp::WideToCp1251(units);
  if (cp::Cp1251ToWide(bytes) != units) RaiseDriverError(E_NOHARDWARE);
  return bytes;
}

class ComVardoServer : public TVardoServer {
 public:
  explicit ComVardoServer(IDispatch* dispatch) : dispatch_(dispatch) {}
  ~ComVardoServer() override {
    if (dispatch_) dispatch_->Release();
  }

  int32_t Connect(int32_t processId, const std::string& windowTitle,
                  const std::string& computerName) override {
    std::vector<VARIANT> args(3);
    SetI4(args[0], processId);
    SetText(args[1], windowTitle);
    SetText(args[2], computerName);
    return ResultCode(L"Connect", args);
  }
  int32_t OpenPort(int32_t comNumber, int32_t baudRate, int32_t byteTimeout) override {
    std::vector<VARIANT> args(3);
    SetI4(args[0], comNumber);
    SetI4(args[1], baudRate);
    SetI4(args[2], byteTimeout);
    return ResultCode(L"OpenPort", args);
  }
  int32_t ClosePort() override {
    std::vector<VARIANT> args;
    Variant result;
    Invoke(L"ClosePort", args, result.v);
    return 0;
  }
  std::string SendData(int32_t& timeout, const std::string& frame, int32_t& error) override {
    LONG t = timeout;
    LONG e = error;
    std::vector<VARIANT> args(3);
    SetRef(args[0], &t);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = BytesToBstr(frame);
    SetRef(args[2], &e);
    Variant result;
    try {
      Invoke(L"SendData", args, result.v);
    } catch (...) {
      VariantClear(&args[1]);
      throw;
    }
    VariantClear(&args[1]);
    timeout = t;
    error = e;
    return BstrToBytes(Text(result.v));
  }
  int32_t LockPort(int32_t comNumber) override {
    std::vector<VARIANT> args(1);
    SetI4(args[0], comNumber);
    return ResultCode(L"LockPort", args);
  }
  int32_t UnlockPort() override {
    std::vector<VARIANT> args;
    return ResultCode(L"UnlockPort", args);
  }
  int32_t AdminUnlockPort(int32_t& comNumber) override {
    LONG com = comNumber;
    std::vector<VARIANT> args(1);
    SetRef(args[0], &com);
    const int32_t result = ResultCode(L"AdminUnlockPort", args);
    comNumber = com;
    return result;
  }
  int32_t AdminUnlockPorts() override {
    std::vector<VARIANT> args;
    return ResultCode(L"AdminUnlockPorts", args);
  }
  int32_t OpenCheck(int32_t& comNumber, int32_t& password) override {
    LONG com = comNumber;
    LONG pass = password;
    std::vector<VARIANT> args(2);
    SetRef(args[0], &com);
    SetRef(args[1], &pass);
    Variant result;
    Invoke(L"OpenCheck", args, result.v);
    comNumber = com;
    password = pass;
    return 0;
  }
  int32_t CloseCheck(int32_t& comNumber) override {
    LONG com = comNumber;
    std::vector<VARIANT> args(1);
    SetRef(args[0], &com);
    Variant result;
    Invoke(L"CloseCheck", args, result.v);
    comNumber = com;
    return 0;
  }
  std::string GetComputerName() override { return TextResult(L"GetComputerName"); }
  std::string ServerVersion() override { return TextResult(L"ServerVersion"); }
  std::string ResultDescription() override { return TextResult(L"ResultDescription"); }

 private:
  static void SetI4(VARIANT& v, int32_t value) {
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
  }
  static void SetRef(VARIANT& v, LONG* value) {
    VariantInit(&v);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = value;
  }
  // Texts are held in BSTRs owned by the argument list, freed in ResultCode.
  static void SetText(VARIANT& v, const std::string& text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    const std::wstring wide = cp::Cp1251ToWide(text);
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }

  DISPID Id(const wchar_t* name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
      throw EComError(static_cast<uint32_t>(hr),
                      "Метод " + cp::WideToCp1251(name) + " сервера: " + HrMessage(hr));
    ids_[name] = id;
    return id;
  }

  // Arguments in the server's order; DISPPARAMS wants them last first.
  void Invoke(const wchar_t* name, std::vector<VARIANT>& args, VARIANT& result) {
    const DISPID id = Id(name);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                         &params, &result, &info, &argError);
    if (FAILED(hr)) {
      std::string message = HrMessage(hr);
      if (hr == DISP_E_EXCEPTION && info.bstrDescription)
        message = cp::WideToCp1251(
            std::wstring_view(info.bstrDescription, SysStringLen(info.bstrDescription)));
      const uint32_t code = hr == DISP_E_EXCEPTION && info.scode ? static_cast<uint32_t>(info.scode)
                                                                 : static_cast<uint32_t>(hr);
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
      throw EComError(code, message);
    }
  }

  int32_t ResultCode(const wchar_t* name, std::vector<VARIANT>& args) {
    Variant result;
    try {
      Invoke(name, args, result.v);
    } catch (...) {
      for (VARIANT& v : args)
        if (v.vt == VT_BSTR) VariantClear(&v);
      throw;
    }
    for (VARIANT& v : args)
      if (v.vt == VT_BSTR) VariantClear(&v);
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted.v, &result.v, 0, VT_I4);
    if (FAILED(hr))
      throw EComError(static_cast<uint32_t>(hr), "Неверный результат сервера: " + HrMessage(hr));
    return converted.v.lVal;
  }

  static std::wstring Text(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted.v, &v, 0, VT_BSTR);
    if (FAILED(hr))
      throw EComError(static_cast<uint32_t>(hr), "Неверный результат сервера: " + HrMessage(hr));
    if (!converted.v.bstrVal) return {};
    return std::wstring(converted.v.bstrVal, SysStringLen(converted.v.bstrVal));
  }

  std::string TextResult(const wchar_t* name) {
    std::vector<VARIANT> args;
    Variant result;
    Invoke(name, args, result.v);
    return cp::WideToCp1251(Text(result.v));
  }

  IDispatch* dispatch_;
  std::map<std::wstring, DISPID> ids_;
};

}  // namespace

std::unique_ptr<TVardoServer> CreateVardoComServer(const std::string& computerName) {
  CLSID clsid;
  const std::wstring guid = cp::Cp1251ToWide(VardoClassGuid);
  HRESULT hr = CLSIDFromString(const_cast<LPOLESTR>(guid.c_str()), &clsid);
  if (FAILED(hr)) throw EComError(static_cast<uint32_t>(hr), HrMessage(hr));
  IDispatch* dispatch = nullptr;
  if (computerName.empty()) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&dispatch));
  } else {
    std::wstring name = cp::Cp1251ToWide(computerName);
    COSERVERINFO info{};
    info.pwszName = name.data();
    MULTI_QI qi{&IID_IDispatch, nullptr, S_OK};
    hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &qi);
    if (SUCCEEDED(hr)) hr = qi.hr;
    if (SUCCEEDED(hr)) dispatch = static_cast<IDispatch*>(qi.pItf);
  }
  if (FAILED(hr) || !dispatch)
    throw EComError(static_cast<uint32_t>(FAILED(hr) ? hr : E_NOINTERFACE),
                    "Сервер Vardo не создан: " + HrMessage(hr));
  return std::make_unique<ComVardoServer>(dispatch);
}
