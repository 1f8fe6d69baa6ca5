/*
 * Turns the build's KT40_SOURCE_DIR string literal into a QString.
 */
#include "SourceFolder.h"

QString sourceFolder()
{
    return QStringLiteral(KT40_SOURCE_DIR);
}
