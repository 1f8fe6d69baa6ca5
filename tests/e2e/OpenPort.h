#pragma once

#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QString>

// Picks COM<port> and the rate in the window's port panel and presses "打开串口", as a user
// does; true when the port is open.
inline bool openPortAt(frmMain &window, int port, const QString &rate = QStringLiteral("9600"))
{
    Ui::frmMain &ui = window.ui();
    ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM%1").arg(port)));
    ui.Combt->setCurrentIndex(ui.Combt->findText(rate));
    ui.cmdOpenPort->click();
    return window.oComm && window.oComm->PortOpen();
}
