#pragma once
// Gauge values of the job dialogs.

// The whole number nearest to `percent`, a half going to the even number, kept within 0..100.
int GaugeValue(double percent);
