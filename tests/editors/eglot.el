;;; eglot.el --- Emacs with eglot set up as the README says -*- lexical-binding: t -*-
;; Run with emacs --batch after the README's setup ($LSP_SETUP): opens
;; $LSP_FILE, lets eglot start the server, and writes what flymake shows to
;; $LSP_OUT: the errors' lines and rule ids after opening, after typing a
;; change and after applying a quick fix; then fixes all of the sample as it
;; was and writes the text to $LSP_OUT.text.
(package-initialize)
(require 'eglot)
(require 'flymake)
(load (getenv "LSP_SETUP") nil t)

(defvar lines nil)

(defun errors-shown ()
  (cl-loop for d in (flymake-diagnostics)
           when (eq (flymake-diagnostic-type d) 'eglot-error)
           collect (format "%d %s" (line-number-at-pos (flymake-diagnostic-beg d))
                           (plist-get (cdr (assoc 'eglot-lsp-diag (eglot--diag-data d))) :code))))

(defun note (stage)
  (setq lines (append lines (sort (mapcar (lambda (shown) (concat stage " " shown)) (errors-shown)) #'string<))))

(defun wait-for (test)
  (let ((deadline (+ (float-time) 20)))
    (while (and (not (funcall test)) (< (float-time) deadline))
      (flymake-start)
      (accept-process-output nil 0.05))))

(defun finish ()
  (when (getenv "LSP_EVENTS")
    (with-current-buffer (jsonrpc-events-buffer (eglot-current-server))
      (write-region (point-min) (point-max) (getenv "LSP_EVENTS"))))
  (with-temp-file (getenv "LSP_OUT")
    (insert (mapconcat #'identity lines "\n")))
  (kill-emacs 0))

(find-file (getenv "LSP_FILE"))
;; eglot-ensure connects once the command that opened the file is done,
;; which a batch Emacs has to say itself.
(run-hooks 'post-command-hook)
(wait-for (lambda () (errors-shown)))
(note "open")

;; Typing: the paragraph of line 7 ended where it should be.
(let ((before (length (errors-shown))))
  (goto-char (point-min))
  (forward-line 6)
  (end-of-line)
  (insert "</para>")
  ;; Eglot sends changes when Emacs is idle, which a batch Emacs never is.
  (eglot--signal-textDocument/didChange)
  (wait-for (lambda () (/= (length (errors-shown)) before))))
(note "typed")

;; The quick fix of the error on line 12 (the item never ended), applied.
(let ((before (length (errors-shown))))
  (goto-char (point-min))
  (forward-line 11)
  (let ((actions (eglot-code-actions (point) (+ (point) 7) "quickfix")))
    (if (null actions)
        (setq lines (append lines '("no quick fix")))
      (eglot--read-execute-code-action (list (car actions)) (eglot-current-server) "quickfix")
      (eglot--signal-textDocument/didChange)))
  (wait-for (lambda () (/= (length (errors-shown)) before))))
(note "fixed")

;; Fix all, on the sample as it was: the text becomes the copy --fix writes,
;; which the test compares.
(erase-buffer)
(insert-file-contents (getenv "LSP_FILE"))
(eglot--signal-textDocument/didChange)
(wait-for (lambda () (= (length (errors-shown)) 4)))
(let ((actions (eglot-code-actions (point-min) (point-min) "source.fixAll.icaddlint")))
  (if (null actions)
      (setq lines (append lines '("no fix all")))
    (eglot--read-execute-code-action (list (car actions)) (eglot-current-server) "source.fixAll.icaddlint")
    (eglot--signal-textDocument/didChange)
    (wait-for (lambda () (null (errors-shown))))
    (setq lines (append lines (list (format "fixed all, errors left: %d" (length (errors-shown))))))))
(write-region (point-min) (point-max) (concat (getenv "LSP_OUT") ".text"))
(finish)
