/*
 * Replaces the program's global operator new and delete so that a chosen allocation can fail, and
 * gives the tests object creation and registry access. The countdown and its flag are atomics
 * shared by all threads. The registry helpers work on HKEY_CLASSES_ROOT, so they reach the private
 * key only while a TPrivateClassesRoot lives.
 */
#include "ComTestKit.h"

#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_failAt{-1};
std::atomic<bool> g_failed{false};

// With the countdown at 2, two allocations succeed and take it to 0; the third takes it to -1 and
// throws, and later ones succeed again.
void* Allocate(std::size_t size) {
  long n = g_failAt.load();
  while (n >= 0) {
    // A failed exchange reloads n and the loop tests it again, so two threads cannot use up the
    // same count.
    if (g_failAt.compare_exchange_weak(n, n - 1)) {
      if (n == 0) {
        g_failed = true;
        throw std::bad_alloc();
      }
      break;
    }
  }
  // malloc(0) may return null, which would be mistaken for exhausted memory.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Memory comes from malloc, so every replaced delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace comtest {

void FailAllocation(long n) {
  // Clearing the flag here means AllocationFailed has to be read before the next FailAllocation,
  // including the one that disarms.
  g_failed = false;
  g_failAt = n;
}

bool AllocationFailed() { return g_failed.load(); }

IUnknown* CreateObject(REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  if (FAILED(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      !factory)
    return nullptr;
  IUnknown* object = nullptr;
  factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
  factory->Release();
  return object;
}

TPrivateClassesRoot::TPrivateClassesRoot() {
  // The process id keeps test processes running side by side apart; the delete below removes keys
  // left under a reused id.
  path_ = L"Software\\TamokComTests\\" + std::to_wstring(GetCurrentProcessId());
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                  nullptr);
  RegOverridePredefKey(HKEY_CLASSES_ROOT, key_);
}

TPrivateClassesRoot::~TPrivateClassesRoot() {
  // The redirection is undone before the key behind it is closed and deleted.
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  if (key_) RegCloseKey(key_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring TextValue(const std::wstring& path, const wchar_t* name) {
  wchar_t buf[1024] = {};
  // The size is in bytes. A value that does not fit, or is not REG_SZ, reads as an empty string,
  // like a missing one.
  DWORD size = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) !=
      ERROR_SUCCESS)
    return std::wstring();
  return buf;
}

void SetTextValue(const std::wstring& path, const std::wstring& value) {
  // The byte count includes the terminator: two characters give (2 + 1) * 2 = 6.
  RegSetKeyValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace comtest
