/* The test plug-in, built as a plug-in author would build one: against ui/TamokPlugin.h
 * alone. It writes one line per call to the file named by TAMOK_TEST_PLUGIN_LOG (nothing
 * when that is not set):
 *   notice <message> code <hex> size <n> result <ResultCode read through the object>
 *          thread <the id of the thread the notice came on>
 *   configure <1 when a parent window came>
 *   done
 * With TAMOK_TEST_PLUGIN_BOX set, configuring also shows a dialog of its own (a message box
 * "Тестовый модуль" owned by the parent) and returns when it is closed.
 * Built with REFUSE_VERSION it exports no TamokPluginInit; with WRONG_VERSION it answers
 * another interface version. Built with FAULT_ACCESS_VIOLATION or FAULT_RAISE it fails every
 * notice and configure call after writing its line, with an access violation or with a
 * non-continuable RaiseException of the code another compiler gives its C++ exceptions; its
 * lines then begin with FAULT_NAME and a blank. */
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <string.h>

#include "ui/TamokPlugin.h"

#if defined(FAULT_ACCESS_VIOLATION) || defined(FAULT_RAISE)
#define LINE_START FAULT_NAME " "
#else
#define LINE_START ""
#endif

/* The fault of a faulting variant, after its line is written. */
#if defined(FAULT_ACCESS_VIOLATION)
static volatile int* volatile nowhere = NULL;
#endif
static void Fail(void) {
#if defined(FAULT_ACCESS_VIOLATION)
  *nowhere = 1;
#elif defined(FAULT_RAISE)
  RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, NULL);
#endif
}

static void Append(const char* text) {
  char line[160];
  wchar_t path[MAX_PATH];
  snprintf(line, sizeof line, "%s%s", LINE_START, text);
  DWORD n = GetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, line, (DWORD)strlen(line), &written, NULL);
  WriteFile(f, "\r\n", 2, &written, NULL);
  CloseHandle(f);
}

/* ResultCode through the driver object's IDispatch, as the notice hands it over. */
static long ReadResultCode(IDispatch* d) {
  OLECHAR* name = L"ResultCode";
  DISPID id = 0;
  DISPPARAMS none = {NULL, NULL, 0, 0};
  VARIANT v;
  long r = -99997;
  if (!d || FAILED(d->lpVtbl->GetIDsOfNames(d, &IID_NULL, &name, 1, 0, &id))) return -99999;
  VariantInit(&v);
  if (FAILED(d->lpVtbl->Invoke(d, id, &IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, NULL, NULL))) return -99998;
  if (v.vt == VT_I4) r = v.lVal;
  VariantClear(&v);
  return r;
}

#ifndef REFUSE_VERSION
__declspec(dllexport) int32_t __stdcall TamokPluginInit(int32_t hostApi, TamokPluginInfo* info) {
  (void)hostApi;
  info->name = L"Тестовый модуль";
  info->author = L"Отдел испытаний";
  info->description = L"Записывает каждое уведомление драйвера в файл.";
#ifdef WRONG_VERSION
  return TAMOK_PLUGIN_API + 1;
#else
  return TAMOK_PLUGIN_API;
#endif
}
#endif

__declspec(dllexport) void __stdcall TamokPluginMessage(int32_t message, const uint8_t* data, uint32_t size) {
  char line[128];
  uint32_t code = 0, object = 0;
  if (size >= 8) {
    memcpy(&code, data, 4);
    memcpy(&object, data + 4, 4);
  }
  snprintf(line, sizeof line, "notice %d code %02X size %u result %ld thread %lu", (int)message, (unsigned)code,
           (unsigned)size, ReadResultCode((IDispatch*)(uintptr_t)object), (unsigned long)GetCurrentThreadId());
  Append(line);
  Fail();
}

__declspec(dllexport) void __stdcall TamokPluginConfigure(HWND parent) {
  Append(parent && IsWindow(parent) ? "configure 1" : "configure 0");
  if (GetEnvironmentVariableW(L"TAMOK_TEST_PLUGIN_BOX", NULL, 0) > 0)
    MessageBoxW(parent, L"Настройка модуля", L"Тестовый модуль", MB_OK);
  Fail();
}

__declspec(dllexport) void __stdcall TamokPluginDone(void) { Append("done"); }
