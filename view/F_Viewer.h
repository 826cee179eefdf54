#pragma once
// The drawing view form: the one window in which the model is shown and
// edited. The model keeps only a reference to it (and never includes widget
// headers), so this header declares the class and nothing more.

class TViewForm;
