/*
 * Hands out KT40CTL_PATH, which has to expand to a string literal.
 */
#include "CtlProgram.h"

QString ctlProgram()
{
    return QStringLiteral(KT40CTL_PATH);
}
