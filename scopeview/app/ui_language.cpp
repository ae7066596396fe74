/*
 * Defines the language flag, starting at 1, which selects Chinese.
 */
#include "ui_language.h"

unsigned char UiLanguage = 1;
