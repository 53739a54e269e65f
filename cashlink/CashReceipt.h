#pragma once
// Running state of the receipt the cash-control protocol reports on.

class TCashReceipt {
 public:
  double Total = 0;      // currency units
  bool Opened = false;
  double Discounts = 0;  // currency units; surcharges count negative

  void Clear() {
    Total = 0;
    Discounts = 0;
    Opened = false;
  }
  void Open(double total) {
    Total = total;
    Opened = true;
  }
  void TakeOff(double amount) {
    Total -= amount;
    Discounts += amount;
  }
  void TakeOffPercent(double percent) { TakeOff(Total * percent / 100.0); }
};
