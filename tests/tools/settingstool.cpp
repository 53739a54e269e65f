// Writes and reads settings from a process of its own, so that scripts can check what another
// process (wine reg, a second instance of this tool) sees of them.
//   settingstool write-sample KEY      the sample values and subkeys below KEY
//   settingstool check-sample KEY      reads the sample back; exit 1 on a difference
//   settingstool check-reg KEY         checks KEY\FromReg: "Text" = "Касса №2", "Count" = 42
//   settingstool hammer KEY PREFIX N   N values PREFIX0..PREFIXn-1, one rewrite each
//   settingstool count KEY             prints the number of values of KEY
//   settingstool delete KEY            deletes KEY with everything below it
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace {

const std::string kName = "Устройство №1";
const std::string kSubkey = "Подключение";
const std::string kPortName = "Порт";
const std::string kBlob("\x01\x02\xFF", 3);

int failures = 0;

template <class T>
void Expect(const char* what, const T& actual, const T& expected) {
  if (actual == expected) return;
  std::fprintf(stderr, "settingstool: %s differs\n", what);
  ++failures;
}

std::unique_ptr<platform::SettingsKey> Open(const std::string& path, bool create) {
  auto key = platform::CurrentUserSettings().OpenKey(path, create);
  if (!key) {
    std::fprintf(stderr, "settingstool: cannot open %s\n", path.c_str());
    std::exit(2);
  }
  return key;
}

int WriteSample(const std::string& path) {
  auto key = Open(path, true);
  key->WriteInteger("Timeout", 100);
  key->WriteInteger("Negative", -1);
  key->WriteString("Name", kName);
  key->WriteString("Empty", "");
  key->WriteBinary("Blob", kBlob);
  Open(path + "\\0", true)->WriteInteger("Number", 5);
  Open(path + "\\" + kSubkey, true)->WriteString(kPortName, "COM1");
  return 0;
}

int CheckSample(const std::string& path) {
  auto key = Open(path, false);
  Expect("Timeout", key->ReadInteger("Timeout"), std::optional<int32_t>(100));
  Expect("Negative", key->ReadInteger("Negative"), std::optional<int32_t>(-1));
  Expect("Name", key->ReadString("Name"), std::optional<std::string>(kName));
  Expect("Empty", key->ReadString("Empty"), std::optional<std::string>(""));
  Expect("Blob", key->ReadBinary("Blob"), std::optional<std::string>(kBlob));
  Expect("Number", Open(path + "\\0", false)->ReadInteger("Number"), std::optional<int32_t>(5));
  Expect("Port", Open(path + "\\" + kSubkey, false)->ReadString(kPortName), std::optional<std::string>("COM1"));
  return failures ? 1 : 0;
}

int CheckReg(const std::string& path) {
  auto key = Open(path + "\\FromReg", false);
  Expect("Text", key->ReadString("Text"), std::optional<std::string>("Касса №2"));
  Expect("Count", key->ReadInteger("Count"), std::optional<int32_t>(42));
  Expect("Text kind", key->GetValueKind("Text"), platform::ValueKind::String);
  Expect("Count kind", key->GetValueKind("Count"), platform::ValueKind::Integer);
  return failures ? 1 : 0;
}

int Hammer(const std::string& path, const std::string& prefix, int n) {
  for (int i = 0; i < n; ++i) Open(path, true)->WriteInteger(prefix + std::to_string(i), i);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "write-sample" && argc == 3) return WriteSample(argv[2]);
    if (cmd == "check-sample" && argc == 3) return CheckSample(argv[2]);
    if (cmd == "check-reg" && argc == 3) return CheckReg(argv[2]);
    if (cmd == "hammer" && argc == 5) return Hammer(argv[2], argv[3], std::atoi(argv[4]));
    if (cmd == "count" && argc == 3) {
      std::printf("%zu\n", Open(argv[2], false)->GetValueNames().size());
      return 0;
    }
    if (cmd == "delete" && argc == 3) return platform::CurrentUserSettings().DeleteKeyTree(argv[2]) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "settingstool: %s\n", e.what());
    return 2;
  }
  std::fprintf(stderr, "usage: settingstool write-sample|check-sample|check-reg|count|delete KEY\n"
                       "       settingstool hammer KEY PREFIX N\n");
  return 2;
}
