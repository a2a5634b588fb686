#pragma once

class QWidget;

// While a change of the bank in the window's thread waits for another copy of
// the program to finish saving, the window keeps painting (it takes no clicks
// or keys meanwhile) and shows a line saying what it waits for; the line goes
// when the wait ends, whether the change then went ahead or was refused.

// Makes every wait for the bank's lock in this thread show in the window of `host`.
void show_lock_waits(QWidget* host);
