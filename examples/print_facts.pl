% Prints the facts of a facts base written by factsgen, one line a fact, in
% the order of the file, with every Peano numeral turned back into its
% integer: lit(s(s(s(0))),0,s(0),s(s(0))). is printed as 3,0,1,2, the values
% of the data line it was made from (" 3, 0 ,+1,002" alike). Runs in SWI-Prolog
% and in GNU Prolog:
%
%     swipl examples/print_facts.pl -- readings.pl
%     gprolog --consult-file examples/print_facts.pl --entry-goal main -- readings.pl
%
% GNU Prolog prints its banner and the compile messages of this program on
% standard output first; the rows follow.
%
% The facts base is read term by term with read/2, not consulted, so a facts
% base of any size is decoded with the default stack sizes, and a directive
% in it is never run. A file that cannot be opened, a syntax error, or a term
% that is not a lit/4 fact of four Peano numerals stops the program with a
% message on standard error and exit status 1; a wrong command line exits with
% status 2.
%
% Loaded in any other way (consulted, with -l, from a goal, by a program of
% one's own) it runs nothing and defines:
%     numeral_value(?Numeral, ?Value)  a numeral and its integer, either way;
%     load_facts(+File)                replaces the lit/4 facts with File's,
%                                      once all of File has loaded;
%     print_facts(+File)               prints the rows of File, as above.

% What differs between the two systems, and nothing else.
:- if(current_prolog_flag(dialect, swi)).

% Runs main when swipl was started with this file as its script, and only
% then: loaded by a goal, with -l, or by a program of one's own, it defines
% its predicates and runs nothing.
:- prolog_load_context(source, File),
   (   current_prolog_flag(associated_file, File)
   ->  initialization(main, main)
   ;   true
   ).

% A reader that has gone, as head(1) does, ends the program as it ends any
% other filter, by the signal, not with an error term about the write.
start_program :-
    on_signal(pipe, _, default).

% Moves the staged facts into lit/4, one fact on the stacks at a time. Each
% retract is a call of its own, so that the staged clauses are freed as they
% go: the facts take their memory once, not twice.
unstage_facts :-
    repeat,
    (   retract(staged_lit(A, B, C, D))
    ->  assertz(lit(A, B, C, D)),
        fail
    ;   !
    ).

program_arguments(Arguments) :-
    current_prolog_flag(argv, Arguments).

usage_command('swipl print_facts.pl --').

% Comment lines are copied byte for byte and may be in any encoding: read one
% byte as one character, they pass without a warning about bytes that are not
% UTF-8. The facts themselves are ASCII.
facts_open_options([encoding(iso_latin_1)]).

syntax_error_text(What, What).

directory(File) :-
    exists_directory(File).

% Counts from 1.
stream_line(Stream, Line) :-
    line_count(Stream, Line).

:- else.

% GNU Prolog leaves a failed write on standard output unreported, a closed
% pipe included.
start_program.

% Moves the staged facts into lit/4 in a failure-driven loop, one fact on the
% stacks at a time. A retract of its own for each would walk past all the
% facts retracted before it: GNU Prolog frees no clause while the loop runs
% either way.
unstage_facts :-
    retract(staged_lit(A, B, C, D)),
    assertz(lit(A, B, C, D)),
    fail.
unstage_facts.

% Started by --entry-goal main; the arguments after -- are the program's.
program_arguments(Arguments) :-
    argument_list(Arguments).

usage_command('gprolog --consult-file print_facts.pl --entry-goal main --').

facts_open_options([]).

% The reader's own message holds the file, line and column again: keep its
% text alone.
syntax_error_text(_, Text) :-
    syntax_error_info(_, _, _, Text).

directory(File) :-
    file_exists(File),
    file_property(File, type(directory)).

% Counts from 0.
stream_line(Stream, Line) :-
    line_count(Stream, Count),
    Line is Count + 1.

:- endif.

% The rest is ISO Prolog.

% Before any load_facts/1, and after one of a file without facts, a query of
% lit/4 fails instead of raising an existence error.
:- dynamic(lit/4).
:- dynamic(staged_lit/4).

% Ends the process in either system: an uncaught error or a failure would
% leave GNU Prolog in its interactive top level.
main :-
    start_program,
    program_arguments(Arguments),
    (   run(Arguments, Status)
    ->  true
    ;   Status = 1
    ),
    halt(Status).

run([File], Status) :-
    !,
    catch(( print_facts(File),
            flush_output(user_output),
            Status = 0
          ),
          Error,
          ( report(Error),
            Status = 1
          )).
run(_, 2) :-
    usage_command(Command),
    write(user_error, 'Usage: '),
    write(user_error, Command),
    write(user_error, ' <facts_file>'),
    nl(user_error).

% numeral_value(?Numeral, ?Value): Value is the integer that the Peano
% numeral stands for: 0 is 0, s(0) is 1, s(s(0)) is 2, and so on. Given an
% integer, it builds the numeral; given neither, it enumerates them.
numeral_value(Numeral, Value) :-
    var(Value),
    !,
    numeral_count(Numeral, 0, Value).
numeral_value(Numeral, Value) :-
    integer(Value),
    !,
    Value >= 0,
    value_numeral(Value, Numeral).
numeral_value(_, Value) :-
    throw(error(type_error(integer, Value), numeral_value/2)).

value_numeral(0, Numeral) :-
    !,
    Numeral = 0.
value_numeral(Value, s(Numeral)) :-
    Smaller is Value - 1,
    value_numeral(Smaller, Numeral).

numeral_count(0, Value, Value).
numeral_count(s(Numeral), Count, Value) :-
    Next is Count + 1,
    numeral_count(Numeral, Next, Value).

% load_facts(+File): replaces the lit/4 facts of the program with those of
% the facts base File, asserted with assertz/1 in file order, for a program of
% your own to query. Called again, with the same file or another, it leaves
% the facts of that file only, as consulting a file again does. lit/4 must
% not be a consulted (static) predicate then. The facts are staged first, so
% that a file that cannot be opened or holds a bad term raises its error and
% leaves the facts loaded before as they were.
load_facts(File) :-
    retractall(staged_lit(_, _, _, _)),
    catch(each_fact(File, stage_fact), Error,
          ( retractall(staged_lit(_, _, _, _)),
            throw(Error)
          )),
    retractall(lit(_, _, _, _)),
    unstage_facts.

% print_facts(+File): prints every fact of File as its data line.
print_facts(File) :-
    each_fact(File, print_row).

stage_fact(lit(A, B, C, D), _) :-
    assertz(staged_lit(A, B, C, D)).

print_row(_, [A, B, C, D]) :-
    write(A), put_char(','),
    write(B), put_char(','),
    write(C), put_char(','),
    write(D), nl.

each_fact(File, Action) :-
    (   directory(File)
    ->  throw(error(permission_error(open, source_sink, File), each_fact/2))
    ;   true
    ),
    facts_open_options(Options),
    open(File, read, Stream, Options),
    catch(stream_facts(Stream, File, Action), Error,
          ( close(Stream),
            throw(Error)
          )),
    close(Stream).

% Calls Action on the fact and on its row of four integers, for every term of
% the stream in turn. A failure-driven loop: backtracking frees each term
% before the next is read (GNU Prolog collects no garbage otherwise).
stream_facts(Stream, File, Action) :-
    repeat,
    skip_layout(Stream),
    stream_line(Stream, Line),
    catch(read(Stream, Term), error(syntax_error(What), _),
          ( syntax_error_text(What, Text),
            throw(error(syntax_error(Text), facts_file(File, Line)))
          )),
    (   Term == end_of_file
    ->  !
    ;   fact_row(Term, Row)
    ->  call(Action, Term, Row),
        fail
    ;   throw(error(domain_error(lit_fact_of_numerals, Term), facts_file(File, Line)))
    ).

fact_row(Term, [A, B, C, D]) :-
    nonvar(Term),
    Term = lit(NA, NB, NC, ND),
    ground(Term),
    numeral_count(NA, 0, A),
    numeral_count(NB, 0, B),
    numeral_count(NC, 0, C),
    numeral_count(ND, 0, D).

% Moves to the first character of the next term, past blanks and comment
% lines, so that the line number is the line that term starts on.
skip_layout(Stream) :-
    peek_char(Stream, Char),
    (   Char == '%'
    ->  skip_line(Stream),
        skip_layout(Stream)
    ;   Char \== end_of_file,
        char_code(Char, Code),
        Code =< 32
    ->  get_char(Stream, _),
        skip_layout(Stream)
    ;   true
    ).

% Leaves the end of the file unread: reading past it is an error in ISO.
skip_line(Stream) :-
    peek_char(Stream, Char),
    (   Char == end_of_file
    ->  true
    ;   get_char(Stream, _),
        (   Char == '\n'
        ->  true
        ;   skip_line(Stream)
        )
    ).

report(Error) :-
    catch(flush_output(user_output), _, true),
    write(user_error, 'print_facts: '),
    report_text(Error),
    nl(user_error).

report_text(error(syntax_error(What), facts_file(File, Line))) :-
    !,
    report_place(File, Line),
    write(user_error, 'syntax error: '),
    write(user_error, What).
report_text(error(domain_error(lit_fact_of_numerals, Term), facts_file(File, Line))) :-
    !,
    report_place(File, Line),
    write(user_error, 'not a lit/4 fact of four Peano numerals: '),
    writeq(user_error, Term).
report_text(error(existence_error(source_sink, File), _)) :-
    !,
    report_file(File, 'no such file').
% Also what each_fact/2 throws for a directory.
report_text(error(permission_error(open, source_sink, File), _)) :-
    !,
    (   directory(File)
    ->  report_file(File, 'is a directory')
    ;   report_file(File, 'permission denied')
    ).
report_text(error(Formal, _)) :-
    !,
    writeq(user_error, Formal).
report_text(Error) :-
    writeq(user_error, Error).

report_file(File, What) :-
    write(user_error, File),
    write(user_error, ': '),
    write(user_error, What).

report_place(File, Line) :-
    write(user_error, File),
    put_char(user_error, ':'),
    write(user_error, Line),
    write(user_error, ': ').
