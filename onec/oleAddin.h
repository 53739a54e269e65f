#pragma once
// The language extender of an add-in whose methods take parameters: the tables of its methods,
// parameters and properties come from the type information of the owner's dispatch interface,
// and CallAsFunc hands 1C's array of VARIANTs to the owner's own Invoke with arguments that
// point into that array, so that out values land directly in 1C's variables.
//
// TAddinBridge holds the tables and does the work of every ILanguageExtender operation; the
// object that publishes the interface forwards to it with itself as the owner.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "link/untLogger.h"
#include "onec/untAddin.h"

class TAddinBridge {
 public:
  // category: the logger's category, the run-time class name of the owner.
  explicit TAddinBridge(std::string category) : category_(std::move(category)) {}

  // Reads the tables from the owner's type information (index 0, locale 0).
  void LoadTables(IDispatch* owner);

  const TAddinProps& Props() const { return props_; }
  const TAddinFuncs& Funcs() const { return funcs_; }

  HRESULT RegisterExtensionAs(BSTR* extensionName, const wchar_t* name);
  HRESULT GetNProps(long* count);
  HRESULT FindProp(BSTR name, long* number);
  HRESULT GetPropName(long number, long alias, BSTR* name);
  HRESULT GetPropVal(IDispatch* owner, long number, VARIANT* value);
  HRESULT SetPropVal(IDispatch* owner, long number, VARIANT* value);
  HRESULT IsPropReadable(long number, BOOL* flag);
  HRESULT IsPropWritable(long number, BOOL* flag);
  HRESULT GetNMethods(long* count);
  HRESULT FindMethod(BSTR name, long* number);
  HRESULT GetMethodName(long number, long alias, BSTR* name);
  HRESULT GetNParams(long number, long* count);
  HRESULT GetParamDefValue(long method, long param, VARIANT* value);
  HRESULT HasRetVal(long number, BOOL* flag);
  HRESULT CallAsProc(IDispatch* owner, long number, SAFEARRAY** params);
  HRESULT CallAsFunc(IDispatch* owner, long number, VARIANT* result, SAFEARRAY** params);

 private:
  TLogger& Logger();
  void Debug(const std::string& line);

  std::string category_;
  std::unique_ptr<TLogger> logger_;
  TAddinProps props_;
  TAddinFuncs funcs_;
};
