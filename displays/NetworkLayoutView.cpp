// NetworkLayoutView: the layout diagram of a network or class window.
#include "displays/NetworkLayoutView.h"

NetworkLayoutView::NetworkLayoutView(QWidget* parent) : ui::View(parent) {}

NetworkLayoutView::~NetworkLayoutView() = default;
