@ECHO OFF
REM Loads the resident player and runs the show. A show that ends well has the player unload
REM itself (state byte 207h); after a stop with an error it is still there, so it goes here.
DEMOVT
IF ERRORLEVEL 1 GOTO END
DEMO
IF ERRORLEVEL 1 DEMOVT /U
:END
