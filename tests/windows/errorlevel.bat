@ECHO OFF
REM Calls tidyrun as the batch files written for the DOS program do, and goes the way
REM its exit code says: IF ERRORLEVEL N holds for N and every code above it.
tidyrun >REPORT
ECHO errorlevel %ERRORLEVEL%
IF ERRORLEVEL 255 GOTO FAILED
IF ERRORLEVEL 1 GOTO NOLIST
ECHO ok
GOTO END
:FAILED
ECHO failed
GOTO END
:NOLIST
ECHO nolist
:END
