// The document template of the device configuration window: the device's
// document (its edit copy), the configuration frame and the device
// configuration view. The program installs it before its start-up makes
// the templates; tests install it on their application object.
#pragma once

class ConfigEditorHost;
class DisplayHost;
class DocumentTemplateRegistry;

// Every document works for `host`; every view asks `editors` for the
// application's side of the editing.
void InstallDeviceConfigTemplate(DocumentTemplateRegistry& templates, DisplayHost& host, ConfigEditorHost& editors);
