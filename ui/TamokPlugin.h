/* The plug-in interface of the Tamok driver, for authors of plug-ins: build against this
 * header alone (C or C++), for 32-bit Windows.
 *
 * Where plug-ins live
 *   Every "*.dll" in the folder "Plugins" beside the driver's module (Tamok.dll), and only
 *   there, is loaded by its full path, in the order of the file names, when the driver first
 *   needs its plug-ins (after the first command of a driver object, or when the list of
 *   plug-ins is opened). Nothing is loaded from the current folder or the search path. Each
 *   path loaded, and each file refused, is written to the driver's log. Every DLL in that
 *   folder runs inside every program that uses the driver: the folder must be writable only
 *   by administrators.
 *
 * What a plug-in exports (undecorated names: a .def file, or -Wl,--kill-at with mingw)
 *   TamokPluginInit       required. Called once after loading with the host's interface
 *                         version; fills *info and returns the version the plug-in was built
 *                         for, TAMOK_PLUGIN_API. Any other value (0 included) refuses: the
 *                         library is unloaded and nothing else of it is called. The texts of
 *                         info are copied by the host.
 *   TamokPluginMessage    required. A message from the driver (see below).
 *   TamokPluginConfigure  optional. The user asked to configure the plug-in ("Настроить" in the
 *                         list of plug-ins); parent is the list's window, to own any dialog.
 *   TamokPluginDone       optional. Called once before the library is unloaded.
 *
 * Messages
 *   TAMOK_PLUGIN_MSG_COMMAND (0), after every command the driver sends to the register,
 *   successful or not: data holds 8 bytes, the command code as a 32-bit little-endian number,
 *   then the 32-bit address of the driver object's IDispatch (its dual ITamok48 interface), or
 *   0 for the commands of the 1C standard object (Addin.Tamok1C), which has no such interface.
 *   The reference is not counted and is valid only during the call; a plug-in may read
 *   properties through it (ResultCode, for example). Whatever the plug-in does through it, the
 *   caller's properties are put back afterwards; commands it sends from inside the notice
 *   bring no notice of their own.
 *
 * Threads
 *   Notices come one at a time (the host serialises them), on the thread that ran the
 *   command: normally the thread of the program that uses the driver; the driver's device
 *   search probes ports with a driver object of its own on a worker thread, and its commands
 *   are notified from that thread, as are those of a program that uses driver objects on
 *   several threads. TamokPluginConfigure runs on the thread of the list of plug-ins and is not
 *   serialised with the notices: while its dialog is open, notices of other threads still
 *   come. A plug-in must not let a C++ exception leave any of its functions.
 *
 * Faults
 *   Every call into a plug-in runs in a structured-exception frame of the host. A machine fault
 *   inside it (an access violation, a RaiseException nothing in the plug-in handles, an
 *   exception of its own compiler's run time) ends that call: the host logs it, calls that
 *   plug-in never again (not even TamokPluginDone) and leaves it loaded; the command whose
 *   notice it was keeps its result.
 */
#ifndef TAMOK_PLUGIN_H
#define TAMOK_PLUGIN_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAMOK_PLUGIN_API 1

#define TAMOK_PLUGIN_MSG_COMMAND 0

typedef struct TamokPluginInfo {
  uint32_t cbSize; /* set by the host: sizeof(TamokPluginInfo) */
  const wchar_t* name;
  const wchar_t* author;
  const wchar_t* description;
} TamokPluginInfo;

typedef int32_t(__stdcall* TamokPluginInitProc)(int32_t hostApi, TamokPluginInfo* info);
typedef void(__stdcall* TamokPluginMessageProc)(int32_t message, const uint8_t* data, uint32_t size);
typedef void(__stdcall* TamokPluginConfigureProc)(HWND parent);
typedef void(__stdcall* TamokPluginDoneProc)(void);

#define TAMOK_PLUGIN_INIT "TamokPluginInit"
#define TAMOK_PLUGIN_MESSAGE "TamokPluginMessage"
#define TAMOK_PLUGIN_CONFIGURE "TamokPluginConfigure"
#define TAMOK_PLUGIN_DONE "TamokPluginDone"

#ifdef __cplusplus
}
#endif

#endif /* TAMOK_PLUGIN_H */
