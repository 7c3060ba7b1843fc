;;; eglot.el --- Emacs with eglot as a user sets it up (README, "Editors") -*- lexical-binding: t -*-
;; Run with emacs --batch: opens $LSP_FILE in a mode for tagged text, lets
;; eglot start the server, and writes what flymake shows to $LSP_OUT: the
;; errors' lines and rule ids after opening, after typing a change and
;; after applying a quick fix.
(package-initialize)
(require 'eglot)
(require 'flymake)

(define-derived-mode icadd-mode text-mode "ICADD" "Text tagged to the ICADD/Texas standards.")
(add-to-list 'auto-mode-alist '("\\.icadd\\'" . icadd-mode))
(add-to-list 'eglot-server-programs `(icadd-mode . (,(getenv "ICADDLINT") "--lsp")))
(setq eglot-send-changes-idle-time 0.1)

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
(eglot '(icadd-mode) (cons 'transient default-directory) 'eglot-lsp-server
       (list (getenv "ICADDLINT") "--lsp") "icadd")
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
(finish)
