/* A stand-in "Escape.dll" for the Windows build's tests: the five adapter functions under
   their decorated export names (see escape.def), with the adapter always silent. It lets the
   tests load a real library file by its full path beside the module and call it through the
   addresses GetProcAddress gives. Nothing here waits: a read times out at once. */
#include <string.h>

static int g_created = 0;

int Fake_Create(char* address, unsigned short port) {
  (void)port;
  if (!address || !address[0]) return 1;
  if (g_created) return 3;
  g_created = 1;
  return 0;
}

int Fake_Destroy(void) {
  if (!g_created) return 2;
  g_created = 0;
  return 0;
}

int Fake_Send(char* data, unsigned char count, unsigned long timeoutMs) {
  (void)data;
  (void)count;
  (void)timeoutMs;
  return g_created ? 0 : 2;
}

int Fake_Recv(char* data, unsigned char count, unsigned long timeoutMs) {
  (void)timeoutMs;
  if (!g_created) return 2;
  if (data && count) memset(data, 0, count);
  return 41;
}

int Fake_Purge(unsigned long flags) {
  (void)flags;
  return g_created ? 0 : 2;
}
