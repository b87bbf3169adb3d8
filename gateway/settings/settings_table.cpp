/*
 * Copies each settings row's start value into the window, through the control its row type uses.
 */
#include "gateway/settings/settings_table.h"

namespace zephrix {

void LoadStartValues(MainView& view) {
    for (const SettingRow& row : kSettingRows) {
        if (row.startText) {
            row.control.setText(view, *row.startText);
        }
        if (!row.startInteger) {
            continue;
        }
        // Seconds and Station rows have no setInteger: Seconds goes by the row's axis, and Station
        // sets the list index, such as WXstation's -1.
        switch (row.type) {
            case SettingType::Seconds:
                view.setSeconds(row.control.axis, *row.startInteger);
                break;
            case SettingType::Station:
                view.setStationIndex(*row.startInteger);
                break;
            default:
                row.control.setInteger(view, *row.startInteger);
                break;
        }
    }
}

}  // namespace zephrix
