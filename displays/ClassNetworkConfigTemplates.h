// The document templates of the class and network configuration windows:
// the class's or network's document, a ConfigFrm and the configuration view
// on `editors` (what the views ask of the application). The program
// installs them before its start-up makes the templates; tests install
// them on their application object.
#pragma once

class ConfigEditorHost;
class DisplayHost;
class DocumentTemplateRegistry;

void InstallClassNetworkConfigTemplates(DocumentTemplateRegistry& templates, DisplayHost& host,
                                        ConfigEditorHost& editors);
