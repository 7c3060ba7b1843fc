// Starts `icaddlint --lsp` for documents of the language icadd (*.icadd;
// add "files.associations": {"*.txt": "icadd"} for tagged .txt files).
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration('icaddlint').get('path') || 'icaddlint';
  client = new LanguageClient(
    'icaddlint',
    'icaddlint',
    { command, args: ['--lsp'] },
    {
      documentSelector: [{ language: 'icadd' }],
      synchronize: { configurationSection: 'icaddlint' },
    },
  );
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
