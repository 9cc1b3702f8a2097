% Prints the facts of a facts base written by factsgen, one line a fact, in
% the order of the file, with every Peano numeral turned back into its
% integer: each fact as the values of the data line it was made from, in the
% row format of print_facts/1 below. Runs in SWI-Prolog and in GNU Prolog;
% installed, it is SWI-Prolog's library(print_facts) and the file
% share/factsgen/print_facts.pl:
%
%     swipl print_facts.pl -- readings.pl
%     gplc --no-top-level -o print_facts print_facts.pl
%     ./print_facts readings.pl
%     gprolog --consult-file print_facts.pl --entry-goal print_facts_main -- readings.pl
%
% Compiled by gplc into a program named print_facts, GNU Prolog prints the
% rows alone; started from gprolog, its banner and compile messages come
% first.
%
% The facts base is read term by term with read/2, not consulted, so a facts
% base of any size is decoded with the default stack sizes, and a directive
% in it is never run. A file that cannot be opened, a syntax error, a term
% that is not a lit/4 fact of four Peano numerals of 0 to 255 or a failed
% write stops the program with a message on standard error, naming the file
% and the line, and exit status 1; a wrong command line exits with status 2.
%
% Loaded in any other way (consulted, with -l, from a goal, by a program of
% one's own, by use_module(library(print_facts))) it runs nothing and
% defines, in the program that loads it, numeral_value/2, load_facts/1 and
% print_facts/1 (their comments below give their modes) and lit/4, dynamic.
% Nothing else: in SWI-Prolog it is the module print_facts, its helpers
% inside it; in GNU Prolog, which has no modules, every other name it defines
% begins with print_facts_.

% What differs between the two systems, and nothing else.
:- if(current_prolog_flag(dialect, swi)).

:- module(print_facts, [numeral_value/2, print_facts/1, load_facts/1]).

% Where the queries of the program that loads the decoder find the facts.
:- dynamic(user:lit/4).

% Runs the program when swipl was started with this file as its script, and
% only then: loaded by a goal, with -l, or by a program of one's own, it
% defines its predicates and runs nothing.
:- prolog_load_context(source, File),
   (   current_prolog_flag(associated_file, File)
   ->  initialization(print_facts_main, main)
   ;   true
   ).

% A reader that has gone, as head(1) does, ends the program as it ends any
% other filter, by the signal, not with an error term about the write.
print_facts_start :-
    on_signal(pipe, _, default).

% In one transaction: no query sees the facts half replaced, and a load cut
% short anywhere, by an error, an interrupt or a time limit, is rolled back
% with all it asserted. The facts go straight into lit/4, in memory once.
print_facts_replace(File) :-
    transaction(( retractall(user:lit(_, _, _, _)),
                  print_facts_each(File, print_facts_assert)
                )).

print_facts_assert(lit(A, B, C, D), _) :-
    assertz(user:lit(A, B, C, D)).

print_facts_arguments(Arguments) :-
    current_prolog_flag(argv, Arguments).

% Without the --, swipl takes the facts base for a script of its own and
% runs its directives before the decoder starts: the usage line says so.
print_facts_usage_command('swipl print_facts.pl --').

print_facts_usage_note(' (put -- before the file, or swipl runs it as a program first)').

% Comment lines are copied byte for byte and may be in any encoding: read one
% byte as one character, they pass without a warning about bytes that are not
% UTF-8. The facts themselves are ASCII.
print_facts_open_options([encoding(iso_latin_1)]).

print_facts_syntax_text(What, What).

print_facts_directory(File) :-
    exists_directory(File).

% Counts from 1.
print_facts_line(Stream, Line) :-
    line_count(Stream, Line).

print_facts_cyclic_culprit(Term, Term).

% Every byte of a comment line is a character: read one byte as one.
print_facts_skip_comment(Stream) :-
    print_facts_skip_line(Stream).

:- else.

% lit/4 made dynamic by adding and taking away a clause, not declared by
% this file: consulting the file again would then empty it. Staged facts
% that an abort left are dropped with the file's own predicates when it is
% consulted again.
:- initialization(print_facts_declare).
:- dynamic(print_facts_staged/4).

print_facts_declare :-
    (   current_predicate(lit/4)
    ->  true
    ;   assertz(lit(x, x, x, x)),
        retract(lit(x, x, x, x))
    ).

% Compiled by gplc into a program named print_facts, runs it; consulted, or
% compiled into a program of another name, runs nothing.
:- initialization(print_facts_compiled).

print_facts_compiled :-
    (   predicate_property(print_facts_compiled, native_code),
        argument_value(0, Program),
        decompose_file_name(Program, _, print_facts, _)
    ->  print_facts_main
    ;   true
    ).

% GNU Prolog leaves a failed write on standard output unreported, a closed
% pipe included.
print_facts_start.

% GNU Prolog has no transactions, and an abort runs no cleanup: the facts
% are staged, so that an error, or an abort while the file is read, leaves
% lit/4 as it was, and moved into lit/4 at the end, which an abort can cut
% short. The next load drops what an abort left staged. A static lit/4 (a
% facts base consulted) refuses the retractall/1: its error drops the staged
% facts too.
print_facts_replace(File) :-
    retractall(print_facts_staged(_, _, _, _)),
    catch(( print_facts_each(File, print_facts_stage),
            retractall(lit(_, _, _, _))
          ),
          Error,
          ( retractall(print_facts_staged(_, _, _, _)),
            throw(Error)
          )),
    print_facts_unstage.

print_facts_stage(lit(A, B, C, D), _) :-
    assertz(print_facts_staged(A, B, C, D)).

% Moves the staged facts into lit/4 in a failure-driven loop, one fact on the
% stacks at a time. A retract of its own for each would walk past all the
% facts retracted before it: GNU Prolog frees no clause while the loop runs
% either way.
print_facts_unstage :-
    retract(print_facts_staged(A, B, C, D)),
    assertz(lit(A, B, C, D)),
    fail.
print_facts_unstage.

% Started by --entry-goal print_facts_main, the arguments after -- are the
% program's; compiled, those after its name.
print_facts_arguments(Arguments) :-
    argument_list(Arguments).

print_facts_usage_command(Command) :-
    (   predicate_property(print_facts_compiled, native_code)
    ->  argument_value(0, Command)
    ;   Command = 'gprolog --consult-file print_facts.pl --entry-goal print_facts_main --'
    ).

print_facts_usage_note('').

print_facts_open_options([]).

% The reader's own message holds the file, line and column again: keep its
% text alone.
print_facts_syntax_text(_, Text) :-
    syntax_error_info(_, _, _, Text).

print_facts_directory(File) :-
    file_exists(File),
    file_property(File, type(directory)).

% Counts from 0.
print_facts_line(Stream, Line) :-
    line_count(Stream, Count),
    Line is Count + 1.

% GNU Prolog cannot throw a cyclic term: it never returns from the copy.
print_facts_cyclic_culprit(_, cyclic_term).

% A comment line may hold any byte, and GNU Prolog takes no NUL for a
% character: peek_char/2 raises a representation error on it, and so does
% get_char/2, past the byte. The line is skipped from one NUL to the next in
% a failure-driven loop, so that the catches leave nothing on the global
% stack, which GNU Prolog never collects. A NUL outside a comment is
% reported as an error at its line.
print_facts_skip_comment(Stream) :-
    repeat,
    catch(( print_facts_skip_line(Stream),
            Ended = true
          ),
          error(representation_error(character), _), Ended = false),
    (   Ended == true
    ->  !
    ;   catch(get_char(Stream, _), error(representation_error(character), _), true),
        fail
    ).

:- endif.

% The rest is ISO Prolog.

% Ends the process in either system: an uncaught error or a failure would
% leave GNU Prolog in its interactive top level.
print_facts_main :-
    print_facts_start,
    print_facts_arguments(Arguments),
    (   print_facts_run(Arguments, Status)
    ->  true
    ;   Status = 1
    ),
    halt(Status).

print_facts_run([File], Status) :-
    !,
    catch(( print_facts(File),
            flush_output(user_output),
            Status = 0
          ),
          Error,
          ( print_facts_report(Error),
            Status = 1
          )).
print_facts_run(_, 2) :-
    print_facts_usage_command(Command),
    print_facts_usage_note(Note),
    write(user_error, 'Usage: '),
    write(user_error, Command),
    write(user_error, ' <facts_file>'),
    write(user_error, Note),
    nl(user_error).

%!  numeral_value(+Numeral, ?Value) is semidet.
%!  numeral_value(?Numeral, +Value) is semidet.
%!  numeral_value(-Numeral, -Value) is multi.
%
%   Value is the integer that the Peano numeral Numeral stands for: 0 is 0,
%   s(0) is 1, s(s(0)) is 2, and so on. Given an integer, it builds the
%   numeral (or the rest of a partial one, such as s(X)), and fails below 0;
%   given neither, it enumerates them.
%
%   @error type_error(numeral, Numeral) if Numeral is neither a numeral nor
%   a partial one (cyclic, in GNU Prolog, the culprit is cyclic_term)
%   @error type_error(integer, Value) if Value is neither unbound nor an
%   integer
numeral_value(Numeral, Value) :-
    (   var(Value)
    ->  true
    ;   integer(Value)
    ->  true
    ;   throw(error(type_error(integer, Value), numeral_value/2))
    ),
    (   \+ acyclic_term(Numeral)
    ->  print_facts_cyclic_culprit(Numeral, Culprit),
        throw(error(type_error(numeral, Culprit), numeral_value/2))
    ;   print_facts_tail(Numeral, 0, Count, Tail)
    ->  true
    ;   throw(error(type_error(numeral, Numeral), numeral_value/2))
    ),
    (   Tail == 0
    ->  Value = Count
    ;   integer(Value)
    ->  Value >= Count,
        Rest is Value - Count,
        print_facts_numeral(Rest, Tail)
    ;   print_facts_count(Tail, Count, Value)
    ).

% The end of a numeral, 0 or the variable of a partial one, after Count
% s/1 terms; fails on any other term.
print_facts_tail(Numeral, Count, Count, Numeral) :-
    var(Numeral),
    !.
print_facts_tail(0, Count, Count, 0).
print_facts_tail(s(Numeral), Count0, Count, Tail) :-
    Count1 is Count0 + 1,
    print_facts_tail(Numeral, Count1, Count, Tail).

print_facts_numeral(0, Numeral) :-
    !,
    Numeral = 0.
print_facts_numeral(Value, s(Numeral)) :-
    Smaller is Value - 1,
    print_facts_numeral(Smaller, Numeral).

print_facts_count(0, Value, Value).
print_facts_count(s(Numeral), Count, Value) :-
    Next is Count + 1,
    print_facts_count(Numeral, Next, Value).

%!  load_facts(+File) is det.
%
%   Replaces the lit/4 facts of the program with those of the facts base
%   File, asserted with assertz/1 in file order, for a program of your own
%   to query. Called again, with the same file or another, it leaves the
%   facts of that file only, as consulting a file again does. lit/4 must not
%   be a consulted (static) predicate then.
%
%   @error the error of a file that cannot be opened, of a syntax error or
%   of a term that is not a fact, error(_, facts_file(File, Line)) for
%   these two; the facts loaded before are left as they were
load_facts(File) :-
    print_facts_replace(File).

%!  print_facts(+File) is det.
%
%   Prints every fact of File, in file order, as the row of its data line:
%   its four values as integers with a comma between them, and a line feed.
%   This is the decoder's row format, stated here alone; the tests whose
%   expected rows follow it say so when they fail.
%
%   @error as load_facts/1
print_facts(File) :-
    print_facts_each(File, print_facts_row).

print_facts_row(_, [A, B, C, D]) :-
    write(A), put_char(','),
    write(B), put_char(','),
    write(C), put_char(','),
    write(D), nl.

print_facts_each(File, Action) :-
    (   print_facts_directory(File)
    ->  throw(error(permission_error(open, source_sink, File), print_facts/1))
    ;   true
    ),
    print_facts_open_options(Options),
    open(File, read, Stream, Options),
    catch(print_facts_stream(Stream, File, Action), Error,
          ( close(Stream),
            throw(Error)
          )),
    close(Stream).

% Calls Action on the fact and on its row of four integers, for every term of
% the stream in turn. A failure-driven loop: backtracking frees each term
% before the next is read (GNU Prolog collects no garbage otherwise).
print_facts_stream(Stream, File, Action) :-
    repeat,
    catch(print_facts_skip_layout(Stream), error(Formal, _),
          ( print_facts_line(Stream, At),
            print_facts_read_error(Formal, File, At)
          )),
    print_facts_line(Stream, Line),
    catch(read(Stream, Term), error(Formal, _),
          print_facts_read_error(Formal, File, Line)),
    (   Term == end_of_file
    ->  !
    ;   print_facts_fact_row(Term, Row)
    ->  call(Action, Term, Row),
        fail
    ;   throw(error(domain_error(lit_fact_of_numerals, Term), facts_file(File, Line)))
    ).

print_facts_fact_row(Term, [A, B, C, D]) :-
    nonvar(Term),
    Term = lit(NA, NB, NC, ND),
    ground(Term),
    print_facts_value(NA, A),
    print_facts_value(NB, B),
    print_facts_value(NC, C),
    print_facts_value(ND, D).

% The value of a numeral of a fact, 0 to 255 as factsgen writes them: a
% deeper one is no fact of a facts base. Checked once counted: a check at
% each step would slow the whole decoder down.
print_facts_value(Numeral, Value) :-
    print_facts_count(Numeral, 0, Value),
    Value =< 255.

% An error of the reader, a term too deep for it included, names the place.
print_facts_read_error(syntax_error(What), File, Line) :-
    !,
    print_facts_syntax_text(What, Text),
    throw(error(syntax_error(Text), facts_file(File, Line))).
print_facts_read_error(Formal, File, Line) :-
    throw(error(Formal, facts_file(File, Line))).

% Moves to the first character of the next term, past blanks and comment
% lines, so that the line number is the line that term starts on. A
% failure-driven loop, a blank or a comment line a turn: what a turn leaves
% on GNU Prolog's global stack, which it never collects, would fill it on a
% few million lines of layout.
print_facts_skip_layout(Stream) :-
    repeat,
    peek_char(Stream, Char),
    (   Char == '%'
    ->  print_facts_skip_comment(Stream),
        fail
    ;   Char \== end_of_file,
        char_code(Char, Code),
        Code =< 32
    ->  get_char(Stream, Char),
        fail
    ;   !
    ).

% Leaves the end of the file unread: reading past it is an error in ISO. Each
% get_char/2 reads the character already peeked into Char: a fresh variable
% a character would fill GNU Prolog's global stack on a line of a few
% million characters.
print_facts_skip_line(Stream) :-
    peek_char(Stream, Char),
    (   Char == end_of_file
    ->  true
    ;   get_char(Stream, Char),
        (   Char == '\n'
        ->  true
        ;   print_facts_skip_line(Stream)
        )
    ).

% The line ends, and the status is 1, whatever the report meets.
print_facts_report(Error) :-
    catch(flush_output(user_output), _, true),
    catch(( write(user_error, 'print_facts: '),
            print_facts_report_text(Error)
          ), _, true),
    catch(nl(user_error), _, true).

print_facts_report_text(error(syntax_error(What), facts_file(File, Line))) :-
    !,
    print_facts_report_place(File, Line),
    write(user_error, 'syntax error: '),
    write(user_error, What).
print_facts_report_text(error(domain_error(lit_fact_of_numerals, Term), facts_file(File, Line))) :-
    !,
    print_facts_report_place(File, Line),
    write(user_error, 'not a lit/4 fact of four Peano numerals: '),
    print_facts_report_term(Term).
print_facts_report_text(error(Formal, facts_file(File, Line))) :-
    !,
    print_facts_report_place(File, Line),
    print_facts_report_term(Formal).
print_facts_report_text(error(existence_error(source_sink, File), _)) :-
    !,
    print_facts_report_file(File, 'no such file').
% Also what print_facts_each/2 throws for a directory.
print_facts_report_text(error(permission_error(open, source_sink, File), _)) :-
    !,
    (   print_facts_directory(File)
    ->  print_facts_report_file(File, 'is a directory')
    ;   print_facts_report_file(File, 'permission denied')
    ).
% A failed write, as "write: standard output: No space left on device".
print_facts_report_text(error(io_error(Operation, Stream), context(_, Reason))) :-
    atom(Reason),
    !,
    write(user_error, Operation),
    write(user_error, ': '),
    print_facts_stream_name(Stream, Name),
    print_facts_report_file(Name, Reason).
print_facts_report_text(error(Formal, _)) :-
    !,
    print_facts_report_term(Formal).
print_facts_report_text(Error) :-
    print_facts_report_term(Error).

% Cut short below a few levels: a term of the file may be nested deeper
% than the writer's own stack goes.
print_facts_report_term(Term) :-
    write_term(user_error, Term, [quoted(true), max_depth(12)]).

print_facts_stream_name(user_output, 'standard output') :-
    !.
print_facts_stream_name(Stream, Name) :-
    catch(stream_property(Stream, file_name(Name)), _, fail),
    !.
print_facts_stream_name(Stream, Stream).

print_facts_report_file(File, What) :-
    write(user_error, File),
    write(user_error, ': '),
    write(user_error, What).

print_facts_report_place(File, Line) :-
    write(user_error, File),
    put_char(user_error, ':'),
    write(user_error, Line),
    write(user_error, ': ').
