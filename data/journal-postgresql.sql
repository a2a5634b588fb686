-- The results journal on a PostgreSQL server for a school's computer room.
-- An administrator runs it once, as the owner of a fresh database:
--     createdb uchebnaya_sistema
--     psql -d uchebnaya_sistema -v ON_ERROR_STOP=1 -f journal-postgresql.sql
-- and then makes login roles in the two groups it creates, e.g.
--     CREATE ROLE klass LOGIN PASSWORD '…' IN ROLE uch_pupils;
--     CREATE ROLE uchitel LOGIN PASSWORD '…' IN ROLE uch_teachers;
-- Pupils' computers may only add attempts: they can neither read nor change
-- nor delete anybody's results. The teacher reads and deletes them.
-- The tables are those the program itself makes in an SQLite journal (schema 2).
-- A server made for schema 1 is brought up to date by journal-postgresql-2.sql.

BEGIN;

CREATE TABLE attempts (
    id TEXT PRIMARY KEY,
    pupil TEXT NOT NULL,
    pupil_key TEXT NOT NULL,
    class_name TEXT NOT NULL,
    computer TEXT NOT NULL,
    os_user TEXT NOT NULL,
    test TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT NOT NULL,
    duration_ms BIGINT NOT NULL,
    completed INTEGER NOT NULL CHECK (completed IN (0, 1)),
    score TEXT NOT NULL,
    max_score TEXT NOT NULL,
    share_percent DOUBLE PRECISION,
    grade INTEGER CHECK (grade BETWEEN 2 AND 5),
    lesson TEXT,
    in_progress INTEGER NOT NULL DEFAULT 0 CHECK (in_progress IN (0, 1))
);
CREATE INDEX attempts_by_time ON attempts (finished_at);
CREATE INDEX attempts_by_test ON attempts (test, finished_at);
CREATE INDEX attempts_by_class ON attempts (class_name, finished_at);
CREATE INDEX attempts_in_lesson ON attempts (lesson, in_progress);

CREATE TABLE answers (
    attempt_id TEXT NOT NULL REFERENCES attempts (id) ON DELETE CASCADE,
    asked_order INTEGER NOT NULL,
    test_position BIGINT NOT NULL,
    question TEXT NOT NULL,
    options TEXT NOT NULL,
    chosen BIGINT,
    correct BIGINT NOT NULL,
    points BIGINT NOT NULL,
    earned BIGINT NOT NULL,
    PRIMARY KEY (attempt_id, asked_order)
);

CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) VALUES (2);

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'uch_pupils') THEN
        CREATE ROLE uch_pupils NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'uch_teachers') THEN
        CREATE ROLE uch_teachers NOLOGIN;
    END IF;
END
$$;

REVOKE ALL ON attempts, answers, schema_version FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO uch_pupils, uch_teachers;
-- The program checks the schema's version before it writes.
GRANT SELECT ON schema_version TO uch_pupils, uch_teachers;
-- INSERT … ON CONFLICT DO NOTHING, which makes a repeated delivery a no-op,
-- needs no SELECT privilege as long as it names no conflict column.
GRANT INSERT ON attempts, answers TO uch_pupils;
GRANT SELECT, DELETE ON attempts, answers TO uch_teachers;
-- A lesson served from the teacher's computer stores each pupil's attempt
-- after every answer and brings it up to date.
GRANT INSERT, UPDATE ON attempts TO uch_teachers;
GRANT INSERT ON answers TO uch_teachers;

COMMIT;
