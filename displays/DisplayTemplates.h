// The document templates of the display windows: device, class and network
// windows and the view-less device and network data-logging documents. The
// program installs them before its start-up makes the templates; tests
// install them on their application object. Every document the templates
// make works for `host`.
#pragma once

class DisplayHost;
class DocumentTemplateRegistry;

void InstallDisplayTemplates(DocumentTemplateRegistry& templates, DisplayHost& host);
