// The rule that turns one pass's tile reports into changes of the view state.
#include "cluster/reports.h"

#include "controls/keys.h"

bool ApplyReports(const TileReport reports[], int tiles, bool print) {
    for (int tile = 0; tile < tiles; ++tile) {
        const TileReport &report = reports[tile];
        for (int k = 0; k < report.count && k < MaxPassKeys; ++k) {
            if (report.keys[k] == Escape) {
                return true;
            }
            ApplyKey(report.keys[k]);
            if (print) {
                PrintViewAngle();
            }
        }
    }
    for (int tile = 0; tile < tiles; ++tile) {
        if (reports[tile].closed) {
            return true;
        }
    }
    return false;
}
