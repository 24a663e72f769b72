// The report configuration window's document template: the report document
// as the edit document, the configuration frame and the report view. The
// program installs it before its start-up makes the templates; tests
// install it on their application object. Every document it makes works for
// `host`.
#pragma once

class DisplayHost;
class DocumentTemplateRegistry;

void InstallReportConfigTemplates(DocumentTemplateRegistry& templates, DisplayHost& host);
