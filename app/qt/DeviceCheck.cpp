// DeviceCheck.cpp: the one-time device presence check and its warning box.
#include "app/DeviceCheck.h"

#include <QMessageBox>

#include "device/Zonbrel.h"

namespace tarvik {

bool RequireSingleDevice() {
    // Which failure it was is of no use on the line: the remedy is the same.
    if (QueryDeviceInfo(OnlyDeviceIndex, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromUtf16(kDeviceWarningTitle),
                    QString::fromUtf16(kDeviceWarningText), QMessageBox::Ok);
    box.exec();
    return false;
}

}  // namespace tarvik
