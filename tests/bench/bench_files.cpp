// How long the INI-form files take to read at sizes far beyond everyday ones: a table file of
// 200 000 keys ("*.txt", loaded into the table model; the target: within 2 s natively), the
// same tables as a comma-separated file for comparison, and a "CashControl.cfg" of the
// earlier INI form with 100 000 items. Each file is generated in a scratch folder, read once
// to warm the caches, then read --runs times; the best and the worst run are printed.
//
//   bench_files [--keys N] [--items N] [--runs N]
//
// Exits 1 when the best table-file load is over the target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "cashlink/CashParams.h"
#include "engine/PrinterTable.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFields = 20;  // fields per row of the generated table

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One table of keys / kFields rows, every second field a string, as the table editors save it.
void MakeTables(TPrinterTables& tables, int keys) {
  const int rows = std::max(1, keys / kFields);
  TPrinterTableRec rec{"Большая таблица", 1, rows, kFields};
  TPrinterTable& t = tables.Add(rec);
  for (int f = 1; f <= kFields; ++f) {
    for (int r = 1; r <= rows; ++r) {
      TFieldRec d;
      d.Table = 1;
      d.Row = r;
      d.Field = f;
      d.Name = "Поле " + std::to_string(f);
      d.FieldType = f % 2;
      d.Size = d.FieldType ? 40 : 4;
      d.MaxValue = d.FieldType ? 0 : 99999999;
      t.Fields.Add(d).Value = d.FieldType ? "Текст " + std::to_string(r) : std::to_string(r * f);
    }
  }
}

std::string CashIniFile(int items) {
  std::string text = "[CashParams]\r\nMode=1\r\nEnabled=1\r\nItemIndex=0\r\nCount=" + std::to_string(items) + "\r\n";
  for (int i = 0; i < items; ++i) {
    text += "\r\n[Item" + std::to_string(i) + "]\r\nPort=4000\r\nHost=127.0.0.1\r\nCaption=" +
            (i ? "COM" + std::to_string(i) : std::string("Общие")) +
            "\r\nPassword=30\r\nNetProtocol=1\r\nHeaderLineCount=0\r\nCashProtocol=0\r\n"
            "UseTextAsWareName=0\r\nWareNameLineNumber=0\r\n";
  }
  return text;
}

struct Times {
  double best = 1e300, worst = 0;
};

Times Measure(int runs, const std::function<void()>& body) {
  body();  // warm up
  Times t;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.best = std::min(t.best, s);
    t.worst = std::max(t.worst, s);
  }
  return t;
}

void Print(const char* what, const Times& t) { std::printf("%-44s best %.3f s, worst %.3f s\n", what, t.best, t.worst); }

}  // namespace

int main(int argc, char** argv) {
  int keys = 200000, items = 100000, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--keys")) keys = v;
    else if (!std::strcmp(argv[i], "--items")) items = v;
    else if (!std::strcmp(argv[i], "--runs")) runs = v;
  }
  const fs::path dir = fs::temp_directory_path() / ("tamok-bench-files-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  int status = 0;
  try {
    TPrinterTables tables;
    MakeTables(tables, keys);
    const int32_t loadedKeys = tables.Items(0).Fields.Count();
    TIniPrinterTableFormat ini;
    TCsvPrinterTableFormat csv;
    ini.SaveToFile(dir / "tables.txt", tables);
    csv.SaveToFile(dir / "tables.csv", tables);
    std::printf("table file: %d keys, %.1f MB (INI), %.1f MB (CSV)\n", int(loadedKeys),
                double(fs::file_size(dir / "tables.txt")) / 1e6, double(fs::file_size(dir / "tables.csv")) / 1e6);

    const Times iniTimes = Measure(runs, [&] {
      ini.LoadFromFile(dir / "tables.txt", tables);
      if (tables.Items(0).Fields.Count() != loadedKeys) throw std::runtime_error("INI: keys lost");
    });
    Print("table file, INI form (target 2 s)", iniTimes);
    Print("table file, CSV form", Measure(runs, [&] {
            csv.LoadFromFile(dir / "tables.csv", tables);
            if (tables.Items(0).Fields.Count() != loadedKeys) throw std::runtime_error("CSV: keys lost");
          }));
    if (iniTimes.best > 2.0) status = 1;

    WriteFile(dir / "CashControl.cfg", CashIniFile(items));
    TCashParams params;
    params.SetFileName(dir / "CashControl.cfg");
    std::printf("CashControl.cfg, INI form: %d items\n", items);
    Print("CashControl.cfg, INI form", Measure(runs, [&] {
            params.Load();
            if (params.Count() != items) throw std::runtime_error("CashControl.cfg: " + params.LoadError());
          }));
  } catch (const std::exception& e) {
    std::printf("bench_files: %s\n", e.what());
    status = 2;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
