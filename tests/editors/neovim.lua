-- Run in Neovim 0.7 set up with the README's init.lua for 0.7, which starts
-- the server with vim.lsp.start_client and attaches each buffer. Writes
-- what the editor shows to $LSP_OUT: the errors' lines and rule ids after
-- opening, after typing a change and after applying a quick fix; then fixes
-- all of the sample as it was and writes the text to $LSP_OUT.text.
local file = os.getenv('LSP_FILE')
local out = os.getenv('LSP_OUT')
local lines = {}

local function note(stage, buf)
  local shown = {}
  for _, d in ipairs(vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.ERROR })) do
    local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or '?'
    table.insert(shown, string.format('%s %d %s', stage, d.lnum + 1, code))
  end
  table.sort(shown)
  for _, line in ipairs(shown) do table.insert(lines, line) end
end

local function finish()
  vim.fn.writefile(lines, out)
  vim.cmd('qall!')
end

vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buf = vim.api.nvim_get_current_buf()
local client
vim.wait(20000, function()
  client = ({ next(vim.lsp.buf_get_clients(buf)) })[2]
  return client ~= nil
end, 20)
if client == nil then
  table.insert(lines, 'no client attached')
  finish()
end

local function count() return #vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.ERROR }) end
if not vim.wait(20000, function() return count() > 0 end, 20) then
  table.insert(lines, 'no diagnostics')
  finish()
end
note('open', buf)

-- Typing: the paragraph of line 7 ended where it should be.
local before = count()
local line7 = vim.api.nvim_buf_get_lines(buf, 6, 7, true)[1]
vim.api.nvim_buf_set_text(buf, 6, #line7, 6, #line7, { '</para>' })
vim.wait(20000, function() return count() ~= before end, 20)
note('typed', buf)

-- The quick fix of the error on line 12 (the item never ended), applied.
before = count()
local params = {
  textDocument = { uri = vim.uri_from_bufnr(buf) },
  range = { start = { line = 11, character = 0 }, ['end'] = { line = 11, character = 7 } },
  context = { diagnostics = {}, only = { 'quickfix' } },
}
local response = client.request_sync('textDocument/codeAction', params, 10000, buf)
local applied = false
for _, action in ipairs((response and response.result) or {}) do
  if not applied and action.edit then
    vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
    applied = true
  end
end
if not applied then table.insert(lines, 'no quick fix') end
vim.wait(20000, function() return count() ~= before end, 20)
note('fixed', buf)

-- Fix all, on the sample as it was: the text becomes the copy --fix writes,
-- which the test compares.
vim.api.nvim_buf_set_lines(buf, 0, -1, true, vim.fn.readfile(file))
vim.wait(20000, function() return count() == 4 end, 20)
params.range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } }
params.context.only = { 'source.fixAll' }
response = client.request_sync('textDocument/codeAction', params, 10000, buf)
local action = ((response and response.result) or {})[1]
if action and action.edit then
  vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
  vim.wait(20000, function() return count() == 0 end, 20)
  table.insert(lines, 'fixed all, errors left: ' .. count())
else
  table.insert(lines, 'no fix all: ' .. vim.inspect(response))
end
-- Written with the line ends the buffer keeps.
local eol = vim.bo[buf].fileformat == 'dos' and '\r' or ''
local text = {}
for _, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, true)) do table.insert(text, line .. eol) end
vim.fn.writefile(text, out .. '.text')
finish()
